#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform/os_error.h"
#include "platform/standard_input.h"

namespace vask::platform {

Result<std::string> read_standard_input(std::size_t limit) {
  std::string data;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // Started without standard input: there is nothing in it.
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return data;
  char buffer[8192];
  while (data.size() < limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - data.size()));
    DWORD got = 0;
    if (!ReadFile(in, buffer, want, &got, nullptr)) {
      // The writer closing its end of a pipe is the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return CiError{last_os_error_text(), {}};
    }
    if (got == 0) break;
    data.append(buffer, got);
  }
  return data;
}

}  // namespace vask::platform
