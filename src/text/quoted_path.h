#pragma once

#include <string>
#include <string_view>

namespace vask::text {

// A path shown in double quotes with backslash, quote, tab, carriage return
// and line feed escaped, other control characters as \u{hex} and bytes that
// are not UTF-8 as \xhh: a native path of any bytes, shown on one line.
std::string quoted_path(std::string_view path);

}  // namespace vask::text
