/*
 * Builds the quoted text in one pass, copying ordinary characters whole and escaping the rest,
 * with the control test shared with strip_control_chars.
 */
#include "text/quoted_path.h"

#include <cstdio>

#include "base/utf8.h"
#include "text/strip_control_chars.h"

namespace vask::text {
namespace {

std::string hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

}  // namespace

std::string quoted_path(std::string_view path) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < path.size();) {
    const base::Utf8Char c = base::decode_utf8(path, i);
    if (!c.valid) {
      // A byte that is not UTF-8 (possible in a native path) is shown by value.
      quoted += "\\x" + hex(static_cast<unsigned char>(path[i]));
      ++i;
      continue;
    }
    switch (c.code_point) {
      case '\\': quoted += "\\\\"; break;
      case '"': quoted += "\\\""; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      case '\n': quoted += "\\n"; break;
      default:
        if (text::is_control_char(c.code_point)) {
          quoted += "\\u{" + hex(c.code_point) + "}";
        } else {
          quoted.append(path.substr(i, c.length));
        }
    }
    i += c.length;
  }
  quoted += '"';
  return quoted;
}

}  // namespace vask::text
