#pragma once

#include <cstddef>

namespace vask::platform {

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
