#include "text/strip_control_chars.h"

#include "platform/utf8.h"

namespace vask::text {

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Runs of kept bytes are copied whole: log lines are mostly such runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t') {
      ++i;
      continue;
    }
    // Bytes that are not UTF-8 stay as they are: they are no control.
    const platform::Utf8Char c = platform::decode_utf8(text, i);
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
