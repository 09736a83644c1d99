#pragma once

#include <string>
#include <string_view>

// Process arguments are bytes; these decide whether one is text and make any
// of them safe to show inside a message.
namespace vask::cli {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vask::cli
