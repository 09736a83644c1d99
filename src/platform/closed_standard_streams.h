#pragma once

#include "base/ci_error.h"

namespace vask::platform {

// Gives each standard stream the parent left closed something to hold its
// place, so that no file or socket the program opens later is handed that
// number and receives what was meant for the stream: a closed standard input
// reads as empty, and writing to a closed standard output or error fails
// with "bad descriptor" instead of landing in a download or a connection.
// Called first thing in main, before anything can open a descriptor. Fails
// with the system's text when no placeholder can be made; the program must
// not go on then.
Result<void> hold_closed_standard_streams();

}  // namespace vask::platform
