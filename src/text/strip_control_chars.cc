#include "text/strip_control_chars.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace vask::text {

namespace {

// Whether all eight bytes of `word` are kept whatever they are next to:
// none below 0x20, none 0x7F, and none 0xC2, the lead byte of U+0080 to
// U+009F. Other bytes from 0x80 up belong to characters from U+00C0 up or
// are not UTF-8, and stay either way.
bool all_kept(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighBits;
  return (below_space | has_zero_byte(word ^ (0x7F * kOnes)) | has_zero_byte(word ^ (0xC2 * kOnes))) == 0;
}

}  // namespace

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Runs of kept bytes are copied whole: log lines are mostly such runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Eight kept bytes at a time.
    std::uint64_t word;
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (all_kept(word)) {
        i += sizeof word;
        continue;
      }
    }
    // Only 0xC2 among the bytes from 0x80 up can begin a control character;
    // a decoder never takes it as part of an earlier character.
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' || (byte >= 0x80 && byte != 0xC2)) {
      ++i;
      continue;
    }
    // Bytes that are not UTF-8 stay as they are: they are no control.
    const base::Utf8Char c = base::decode_utf8(text, i);
    if (c.valid && is_control_char(c.code_point)) {
      out.append(text.substr(run, i - run));
      run = i + c.length;
    }
    i += c.length;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace vask::text
