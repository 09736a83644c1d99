#pragma once

#include <string>

namespace vask::platform {

// glibc's text for a Linux error number ("Input/output error"), the words
// the program shows for an operating-system error on every Linux build, the
// static one on musl included, whose own words differ for many numbers;
// "Unknown error N" past the numbers Linux defines.
std::string glibc_error_words(int code);

}  // namespace vask::platform
