#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "platform/output_buffer.h"
#include "platform/standard_error.h"

namespace vask::platform {

// A terminal here takes the UTF-8 bytes as they are. Standard error goes
// through the same writer as standard output, so a full non-blocking pipe
// is waited on there too; std::cerr's unitbuf still sends every piece at
// once. Never destroyed: the streams are flushed once more after main.
void prepare_standard_error() {
  static auto* const buffer = new OutputBuffer(OutputStream::standard_error);
  std::cerr.rdbuf(buffer);
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t standard_error_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace vask::platform
