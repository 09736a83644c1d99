#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/interrupt-win32.h"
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

// Bit 0: a hold is in force. Bit 1: a console event arrived. One word, so
// that the handler's thread and the end of a hold agree on which of them
// ends the process.
constexpr unsigned kHeld = 1;
constexpr unsigned kInterrupted = 2;
std::atomic<unsigned> g_state{0};

// Only the thread that runs the command holds interrupts, so a plain count
// tells the outermost hold from nested ones.
int g_hold_depth = 0;

[[noreturn]] void remove_and_exit() {
  // The staged file is open with delete sharing, so the name goes now and
  // the data when the process's handles close.
  if (g_armed.load(std::memory_order_acquire)) DeleteFileW(g_path);
  win32::restore_console_mode();
  ExitProcess(kControlCExit);
}

}  // namespace

namespace win32 {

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
  const unsigned seen = g_state.fetch_or(kInterrupted, std::memory_order_acq_rel);
  if ((seen & kHeld) != 0) {
    // The command's thread is between a step on the disk and its
    // registration; the end of the hold ends the process. Returning would
    // let the system end it now (after a closed console) or not at all
    // (after Ctrl+C), so this thread waits for that exit.
    for (;;) Sleep(INFINITE);
  }
  remove_and_exit();
}

}  // namespace win32

void install_interrupt_cleanup() { SetConsoleCtrlHandler(win32::on_console_event, TRUE); }

void set_interrupt_cleanup_path(const char* path) {
  g_armed.store(false, std::memory_order_release);
  const std::wstring native = win32::native_path(path);
  if (native.size() >= sizeof g_path / sizeof g_path[0]) return;
  std::memcpy(g_path, native.c_str(), (native.size() + 1) * sizeof(wchar_t));
  g_armed.store(true, std::memory_order_release);
}

void clear_interrupt_cleanup_path() { g_armed.store(false, std::memory_order_release); }

// Console events arrive on a thread the system starts, never on the
// command's own, so nothing is blocked: the hold is the flag the handler
// reads.
InterruptsHeld::InterruptsHeld() {
  if (g_hold_depth++ > 0) return;
  outermost_ = true;
  // A handler that saw no hold is ending the process already: the step must
  // not start, or what it creates would stay.
  const unsigned state = g_state.fetch_or(kHeld, std::memory_order_acq_rel);
  if ((state & kInterrupted) != 0) remove_and_exit();
}

InterruptsHeld::~InterruptsHeld() {
  --g_hold_depth;
  if (!outermost_) return;
  // An event the handler recorded during the hold ends the process now, the
  // step and its registration both done.
  const unsigned state = g_state.fetch_and(~kHeld, std::memory_order_acq_rel);
  if ((state & kInterrupted) != 0) remove_and_exit();
}

}  // namespace vask::platform
