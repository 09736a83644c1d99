#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_output.h"

namespace vask::platform {

int StandardOutput::write_to_standard_output(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes makes no progress; name it as the device's
    // failure rather than spin.
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A terminal or a pipe takes bytes; a character may arrive in two writes.
bool StandardOutput::takes_whole_characters() { return false; }

bool StandardOutput::is_closed_pipe(int error) { return error == EPIPE; }

void report_closed_pipes_as_write_errors() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vask::platform
