/*
 * Carries text and paths from the program's byte strings to the UTF-16 that Windows calls take,
 * and back. The console writer and the path builder both widen their input first and then work on
 * UTF-16 units alone.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32_support.h"

#include <algorithm>

#include "base/utf16.h"

namespace vask::platform::win32 {

std::wstring widen(std::string_view text) {
  const std::u16string units = base::utf16_from_wtf8(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return base::wtf8_from_utf16(std::u16string(text.begin(), text.end()));
}

bool is_console(void* handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

unsigned long write_console(void* console, const char* data, std::size_t size) {
  const std::wstring wide = widen(std::string_view(data, size));
  const wchar_t* left = wide.data();
  std::size_t count = wide.size();
  // WriteConsoleW may take fewer units than it was offered, so the loop advances by what was
  // written, counted in UTF-16 units and not in bytes of `data`.
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 8192));
    if (!WriteConsoleW(console, left, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    left += written;
    count -= written;
  }
  return ERROR_SUCCESS;
}

std::wstring native_path(std::string_view path) {
  std::wstring wide = widen(path);
  // An extended-length path is taken literally by the system; it is already
  // in its final form.
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  if (wide.empty()) return wide;
  // With no buffer the call returns the size including the terminating null, 5 for "C:\a"; the
  // second returns 4 without it, and the resize drops the null.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return wide;
  full.resize(size);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device path stays as it is
  // A share loses its two leading backslashes: "\\server\share" becomes "\\?\UNC\server\share".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace vask::platform::win32
