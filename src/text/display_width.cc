/*
 * Measures and cuts UTF-8 text by terminal columns, not bytes. Both public functions walk it
 * alike: decode a character, look up its columns, step by its byte length. A cut prefix therefore
 * never measures wider than asked.
 */
#include "text/display_width.h"

#include <cstdint>

#include "base/utf8.h"

namespace vask::text {
namespace {

// Each ill-formed byte counts as one column, as terminals show a
// replacement character for it.
base::Utf8Char decode(std::string_view text, std::size_t at) {
  base::Utf8Char c = base::decode_utf8(text, at);
  // Callers step by this length, so decoding resumes at the very next byte.
  if (!c.valid) c.length = 1;
  return c;
}

std::size_t columns_of(char32_t c) {
  // Must precede the wide test: U+3099 and U+309A also lie in 0x3041 to 0x33FF and would count as
  // two.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) ||
      c == 0x3099 || c == 0x309A) {
    return 0;
  }
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Char d = decode(text, i);
    columns += columns_of(d.code_point);
    i += d.length;
  }
  return columns;
}

std::string_view fit_to_width(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const base::Utf8Char d = decode(text, i);
    const std::size_t w = columns_of(d.code_point);
    // For 成果物 in 5 columns the third character would make 6, so 成果 is returned; zero-width marks
    // after the last fitting character still pass.
    if (used + w > columns) break;
    used += w;
    i += d.length;
  }
  return text.substr(0, i);
}

}  // namespace vask::text
