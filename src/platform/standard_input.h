#pragma once

#include <cstddef>
#include <string>

#include "base/ci_error.h"

namespace vask::platform {

// Reads standard input to its end, but never more than `limit` bytes: the
// rest of the input is left unread. A standard input the program was started
// without reads as empty. Fails with the operating system's text.
Result<std::string> read_standard_input(std::size_t limit);

}  // namespace vask::platform
