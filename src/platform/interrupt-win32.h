#pragma once

// The console-control handler that install_interrupt_cleanup() registers,
// for the Windows tests: wine gives them no console to send an event
// through, so they call it as the system would, on a thread of its own.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vask::platform::win32 {

// Ctrl+C, Ctrl+Break, a closed console window, logoff and shutdown remove
// the registered temporary file and end the process with the Ctrl+C exit
// status (0xC000013A); during a hold, once the hold ends. Any other event
// is left to the next handler (FALSE).
BOOL WINAPI on_console_event(DWORD event);

}  // namespace vask::platform::win32
