#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/ci_error.h"

namespace vask::context {

// Reads standard input to its end, but never more than the given number of bytes.
using InputReader = std::function<Result<std::string>(std::size_t limit)>;

// Reads the credentials document the parent program writes on standard
// input and returns its token, checked: 1 to 16384 bytes, no NUL, LF or CR.
// The document is {"token": "..."} or ["..."], nothing else, at most 32768
// bytes. The token never appears in a failure, not even in its cause.
Result<std::string> read_credentials(const InputReader& read_input);

}  // namespace vask::context
