#pragma once

#include <cstddef>
#include <string>

#include "platform/ci_error.h"

namespace vask::platform {

// Reads standard input to its end, but never more than `limit` bytes: the
// rest of the input is left unread. Fails with the operating system's text.
Result<std::string> read_standard_input(std::size_t limit);

// Whether standard error is a terminal.
bool standard_error_is_terminal();

// Width of the terminal on standard error in columns, or 0 when unknown.
std::size_t standard_error_columns();

}  // namespace vask::platform
