#pragma once

#include <cstddef>
#include <string>

#include "platform/ci_error.h"

namespace vask::platform {

// Reads standard input to its end, but never more than `limit` bytes: the
// rest of the input is left unread. A standard input the program was started
// without reads as empty. Fails with the operating system's text.
Result<std::string> read_standard_input(std::size_t limit);

// Readies std::cerr for the program's UTF-8 text before anything is written
// to it: on a console that cannot take UTF-8 bytes it writes the text as the
// console's own characters; elsewhere the bytes pass unchanged, and a full
// pipe in non-blocking mode is waited on as on standard output. Called once
// by main, after std::ios::sync_with_stdio(false).
void prepare_standard_error();

// Whether standard error is a terminal.
bool standard_error_is_terminal();

// Width of the terminal on standard error in columns, or 0 when unknown.
std::size_t standard_error_columns();

}  // namespace vask::platform
