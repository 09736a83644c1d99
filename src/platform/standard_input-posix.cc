#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os_error.h"
#include "platform/standard_input.h"

namespace vask::platform {

Result<std::string> read_standard_input(std::size_t limit) {
  std::string data;
  char buffer[8192];
  while (data.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - data.size());
    const ssize_t got = ::read(STDIN_FILENO, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A parent may hand over a non-blocking pipe: an empty one is not
        // the end of the input. Wait until it is readable or closed, and
        // leave its flags as the parent set them.
        pollfd ready{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return CiError{last_os_error_text(), {}};
        continue;
      }
      return CiError{last_os_error_text(), {}};
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

}  // namespace vask::platform
