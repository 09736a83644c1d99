#pragma once

// Helpers shared by the Windows platform files (only they include this).

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::platform::win32 {

// UTF-16 from the program's strings and back, through WTF-8 (base/utf16.h),
// so a file name or argument that is not valid UTF-16 survives unchanged.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") of a
// path, made absolute against the current directory with "." and ".."
// resolved, so paths longer than 260 characters work in every call.
std::wstring native_path(std::string_view path);

// Whether the handle is a console (text for it goes through write_console).
bool is_console(void* handle);

// Writes UTF-8 text to a console as UTF-16 (WriteConsoleW), which shows it
// whatever the console's code page. Returns ERROR_SUCCESS or the failure's
// code (ERROR_WRITE_FAULT for a write that moved nothing yet did not fail).
unsigned long write_console(void* console, const char* data, std::size_t size);

// Puts the console mode of standard error back as it was before the
// progress line needed escape sequences. Safe to call from any thread and
// more than once.
void restore_console_mode();

}  // namespace vask::platform::win32
