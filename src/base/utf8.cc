/*
 * Decodes, validates and encodes UTF-8 one character at a time. The decoder holds the rules on
 * well-formed sequences, and validation steps through the text by the lengths it returns, with a
 * shortcut for ASCII. Finding an unfinished last character works apart from it, looking at no more
 * than the last four bytes.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vask::base {

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  constexpr Utf8Char kInvalid{U'\uFFFD', 1, false};
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t code_point;
  // Allowed range of the second byte: narrower after E0 and F0 (overlong
  // forms), ED (surrogates) and F4 (above U+10FFFF).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const std::size_t i = at + k;
    const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    // The offending byte is not counted, so the caller's next decode starts on it: E6 97 followed
    // by x gives length 2, and x is then read as itself.
    if (i >= text.size() || byte < low || byte > high) return {U'\uFFFD', k, false};
    code_point = (code_point << 6) | (byte & 0x3F);
    // The narrowed range holds for the second byte only; later ones may be anything in 80..BF.
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, length, true};
}

bool is_valid_utf8(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (std::size_t i = 0; i < text.size();) {
    // Eight ASCII bytes at a time: most text is long runs of them.
    std::uint64_t word;
    // The loop condition keeps i below the size, so this subtraction cannot wrap, and the copy
    // below stays inside the text.
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      // A byte is ASCII exactly when its top bit is clear, so the test does not depend on byte
      // order. Otherwise one character is decoded and the next word is tried from there.
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

// The branches pick the shortest form, so no overlong sequence is written. U+65E5 takes the third:
// E0|6, 80|17, 80|25 in hex, which is E6 97 A5.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t complete_utf8_length(std::string_view text) {
  const std::size_t length = text.size();
  std::size_t back = 0;
  // Three steps back are enough, since a lead byte is followed by at most three continuation
  // bytes.
  while (back < length && back < 3 && (static_cast<unsigned char>(text[length - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  // Empty text or nothing but continuation bytes: there is no lead to wait for, and the index
  // below would wrap.
  if (back == length) return length;
  const auto lead = static_cast<unsigned char>(text[length - 1 - back]);
  // Only a byte that can start a sequence waits for the rest of it.
  const std::size_t needed = (lead >= 0xF0 && lead <= 0xF4) ? 4 : (lead >= 0xE0 && lead <= 0xEF) ? 3
                             : (lead >= 0xC2 && lead <= 0xDF)                    ? 2
                                                                                 : 1;
  // For "a" E6 97, back is 1 and needed is 3, so the result is 3 - 1 - 1 = 1 and only "a" is
  // complete.
  return needed > back + 1 ? length - 1 - back : length;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vask::base
