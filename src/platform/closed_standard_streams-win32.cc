#include "platform/closed_standard_streams.h"

namespace vask::platform {

// Windows keeps the standard handles apart from everything else: a file or
// socket the program opens never becomes one, and the C library keeps the
// numbers 0 to 2 for them even when they are missing. A missing standard
// handle is taken as it is: standard input reads as empty
// (read_standard_input), and writing to standard output fails with the
// system's text (OutputBuffer); standard error swallows what it is given.
Result<void> hold_closed_standard_streams() { return success(); }

}  // namespace vask::platform
