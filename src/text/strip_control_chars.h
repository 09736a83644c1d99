#pragma once

#include <string>
#include <string_view>

namespace vask::text {

// A copy of `text` without U+0000-U+0008, U+000A-U+001F and U+007F-U+009F.
// TAB and every other character stay. Used on texts from the service before
// they reach the terminal. Bytes that are not valid UTF-8 are kept as they are.
std::string strip_control_chars(std::string_view text);

}  // namespace vask::text
