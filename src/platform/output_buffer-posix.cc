#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_buffer.h"

namespace vask::platform {

// A parent may hand over a pipe in non-blocking mode, and the mode belongs
// to the pipe it shares with the parent, so it is left as it is: a write
// that finds the pipe full waits until the reader has made room. A reader
// that went away wakes the wait, and the next write names that.
int OutputBuffer::write_to(OutputStream stream, const char* data, std::size_t size) {
  const int fd = stream == OutputStream::standard_error ? STDERR_FILENO : STDOUT_FILENO;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    // A write of zero bytes makes no progress; name it as the device's
    // failure rather than spin.
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A terminal or a pipe takes bytes; a character may arrive in two writes.
bool OutputBuffer::takes_whole_characters(OutputStream) { return false; }

bool OutputBuffer::is_closed_pipe(int error) { return error == EPIPE; }

void report_closed_pipes_as_write_errors() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vask::platform
