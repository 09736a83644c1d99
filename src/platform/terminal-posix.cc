#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/os_error.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"

namespace vask::platform {

Result<std::string> read_standard_input(std::size_t limit) {
  std::string data;
  char buffer[8192];
  while (data.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - data.size());
    const ssize_t got = ::read(STDIN_FILENO, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return CiError{last_os_error_text(), {}};
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

// A terminal here takes the UTF-8 bytes as they are. Standard error goes
// through the same writer as standard output, so a full non-blocking pipe
// is waited on there too; std::cerr's unitbuf still sends every piece at
// once. Never destroyed: the streams are flushed once more after main.
void prepare_standard_error() {
  static auto* const buffer = new StandardOutput(OutputStream::standard_error);
  std::cerr.rdbuf(buffer);
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t standard_error_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace vask::platform
