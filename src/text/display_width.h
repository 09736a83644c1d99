#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::text {

// Terminal columns taken by UTF-8 text: East Asian wide and fullwidth
// characters take two, combining marks none, everything else one.
std::size_t display_width(std::string_view text);

// The longest prefix of `text` (whole characters) that fits in `columns`.
std::string_view fit_to_width(std::string_view text, std::size_t columns);

}  // namespace vask::text
