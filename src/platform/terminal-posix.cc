#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace vask::platform {

// A terminal here takes the UTF-8 bytes as they are.
void prepare_standard_error() {}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t standard_error_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace vask::platform
