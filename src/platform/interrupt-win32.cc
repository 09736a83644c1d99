#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

// The exit status Windows gives a program that Ctrl+C ends.
constexpr UINT kControlCExit = 0xC000013A;

// The handler runs on a thread of its own and may only read what it finds
// complete: the path is written while `armed` is false and published by
// setting it. It holds the extended-length form, so no conversion or
// allocation is needed when it is used.
wchar_t g_path[32768];
std::atomic<bool> g_armed{false};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // The staged file is open with delete sharing, so the name goes now and
  // the data when the process's handles close.
  if (g_armed.load(std::memory_order_acquire)) DeleteFileW(g_path);
  win32::restore_console_mode();
  ExitProcess(kControlCExit);
}

}  // namespace

void install_interrupt_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void set_interrupt_cleanup_path(const char* path) {
  g_armed.store(false, std::memory_order_release);
  const std::wstring native = win32::native_path(path);
  if (native.size() >= sizeof g_path / sizeof g_path[0]) return;
  std::memcpy(g_path, native.c_str(), (native.size() + 1) * sizeof(wchar_t));
  g_armed.store(true, std::memory_order_release);
}

void clear_interrupt_cleanup_path() { g_armed.store(false, std::memory_order_release); }

}  // namespace vask::platform
