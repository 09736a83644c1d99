#pragma once

#include <string>
#include <string_view>

// Process arguments are bytes (whether one is text: base::is_valid_utf8);
// this makes any of them safe to show inside a message.
namespace vask::cli {

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vask::cli
