/*
 * Walks the input once in either direction, joining surrogate pairs into one code point on the way
 * to bytes and splitting them on the way back. Paired and ordinary units go through the shared
 * UTF-8 encoder and decoder. A lone surrogate takes its own path both ways, because the strict
 * decoder refuses it.
 */
#include "base/utf16.h"

#include "base/utf8.h"

namespace vask::base {
namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_unit_as_three_bytes(std::string& out, char16_t unit) {
  out += static_cast<char>(0xE0 | (unit >> 12));
  out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (unit & 0x3F));
}

void append_utf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  // What is left fits in 20 bits, the upper ten for the first unit and the lower ten for the
  // second: U+1F600 leaves 0xF600, which gives D83D DE00.
  code_point -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (code_point >> 10));
  out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

// A surrogate code point written the UTF-8 way: ED A0..BF 80..BF.
bool is_encoded_surrogate(std::string_view bytes, std::size_t at) {
  return at + 2 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xED &&
         (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xA0 &&
         (static_cast<unsigned char>(bytes[at + 2]) & 0xC0) == 0x80;
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_unit_as_three_bytes(out, unit);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Must come before decode_utf8, which rejects ED followed by A0..BF and would turn one
    // surrogate into three U+FFFD.
    if (is_encoded_surrogate(bytes, at)) {
      // ED A0 80 gives 0xD000 | 0x800 | 0 = D800.
      out += static_cast<char16_t>(((bytes[at] & 0x0F) << 12) | ((bytes[at + 1] & 0x3F) << 6) | (bytes[at + 2] & 0x3F));
      at += 3;
      continue;
    }
    const Utf8Char c = decode_utf8(bytes, at);
    append_utf16(out, c.code_point);
    at += c.length;
  }
  return out;
}

}  // namespace vask::base
