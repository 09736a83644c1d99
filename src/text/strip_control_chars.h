#pragma once

#include <string>
#include <string_view>

namespace vask::text {

// Whether `c` is a C0 control (U+0000-U+001F, TAB included), DEL or a C1
// control (U+0080-U+009F).
bool is_control_char(char32_t c);

// A copy of `text` without U+0000-U+0008, U+000A-U+001F and U+007F-U+009F.
// TAB and every other character stay. Used on texts from the service before
// they reach the terminal. Bytes that are not valid UTF-8 are kept as they are.
std::string strip_control_chars(std::string_view text);

}  // namespace vask::text
