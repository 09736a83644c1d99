#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/closed_standard_streams.h"
#include "platform/os_error.h"

namespace vask::platform {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A descriptor open for reading only: reads give end of input, writes fail
// with EBADF. The null device first (one descriptor); where there is none
// (a chroot without /dev), the read end of a pipe whose write end is closed
// at once behaves the same.
int open_placeholder() {
  int fd;
  do {
    fd = open("/dev/null", O_RDONLY | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[1]);
  return ends[0];
}

}  // namespace

Result<void> hold_closed_standard_streams() {
  for (int wanted : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (is_open(wanted)) continue;
    // Every lower number is open by now, so the new descriptor is normally
    // `wanted` itself; moved there when it is not.
    const int fd = open_placeholder();
    if (fd < 0) return CiError{last_os_error_text(), "no placeholder for a closed standard stream"};
    if (fd != wanted) {
      const int moved = dup2(fd, wanted);
      const int error = errno;
      close(fd);
      if (moved < 0) return CiError{os_error_text(error), "no placeholder for a closed standard stream"};
    }
  }
  return success();
}

}  // namespace vask::platform
