/*
 * Formats Windows error codes through the system message table, falling back to "unknown error"
 * when the lookup gives no text.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/os_error.h"
#include "platform/win32_support.h"

namespace vask::platform {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own allocation in `buffer`, hence the
  // cast; IGNORE_INSERTS leaves placeholders such as %1 unexpanded.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length == 0) {
    message = "unknown error";
  } else {
    // The system's texts end in a line break (and sometimes a space).
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
      text.remove_suffix(1);
    }
    message = win32::narrow(text);
  }
  // Freed only here because `text` views this buffer until narrow has read it.
  if (buffer != nullptr) LocalFree(buffer);
  return message + " (os error " + std::to_string(code) + ")";
}

int last_os_error() { return static_cast<int>(GetLastError()); }

std::string last_os_error_text() { return os_error_text(last_os_error()); }

}  // namespace vask::platform
