#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform/output_buffer.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

HANDLE handle_of(OutputStream stream) {
  return GetStdHandle(stream == OutputStream::standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

DWORD write_bytes(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!WriteFile(file, data, chunk, &written, nullptr)) return GetLastError();
    // A write that moved nothing yet did not fail.
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// A console shows text given to WriteConsoleW as UTF-16 whatever its code
// page; anything else (a file, a pipe) receives the program's UTF-8 bytes
// unchanged, with no line-feed translation, through WriteFile.
int OutputBuffer::write_to(OutputStream stream, const char* data, std::size_t size) {
  const HANDLE out = handle_of(stream);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  const DWORD error = win32::is_console(out) ? win32::write_console(out, data, size) : write_bytes(out, data, size);
  return static_cast<int>(error);
}

bool OutputBuffer::takes_whole_characters(OutputStream stream) { return win32::is_console(handle_of(stream)); }

// A pipe whose reader closed its end: ERROR_NO_DATA once it is gone,
// ERROR_BROKEN_PIPE on some kinds of pipe.
bool OutputBuffer::is_closed_pipe(int error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; }

// Windows sends no signal for a closed pipe: the write fails with
// ERROR_NO_DATA, which is what OutputBuffer reports. Nothing to change.
void report_closed_pipes_as_write_errors() {}

}  // namespace vask::platform
