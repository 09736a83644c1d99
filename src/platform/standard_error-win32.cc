#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "base/utf8.h"
#include "platform/standard_error.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

// Text for a console goes through WriteConsoleW as UTF-16, whatever the
// console's code page; the program's UTF-8 is converted a whole character at
// a time, so a character split across two writes arrives intact.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (flush_complete() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return flush_complete(); }

 private:
  int flush_complete() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // A console write would turn an unfinished character into a replacement
    // character though its next bytes are on their way.
    std::size_t ready = base::complete_utf8_length(std::string_view(pbase(), pending));
    // A buffer that holds only an unfinished sequence is written as it is.
    if (ready == 0 && pending == sizeof buffer_) ready = pending;
    const bool failed = win32::write_console(console_, pbase(), ready) != ERROR_SUCCESS;
    const std::size_t rest = pending - ready;
    std::memmove(buffer_, pbase() + ready, rest);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
    return failed ? -1 : 0;
  }

  HANDLE console_;
  char buffer_[4096];
};


// The console mode of standard error before escape sequences were enabled;
// restored at exit and by the interrupt handler.
std::atomic<bool> g_mode_changed{false};
DWORD g_original_mode = 0;


bool enable_escape_sequences(HANDLE err) {
  DWORD mode = 0;
  if (!GetConsoleMode(err, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  g_original_mode = mode;
  g_mode_changed.store(true, std::memory_order_release);
  std::atexit([] { win32::restore_console_mode(); });
  return true;
}

}  // namespace

namespace win32 {
void restore_console_mode() {
  if (g_mode_changed.exchange(false, std::memory_order_acq_rel)) {
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_original_mode);
  }
}
}  // namespace win32

// Standard error carries bytes with no line-feed translation; a console
// gets the text through ConsoleBuffer instead. (Standard input and output
// are read and written through their handles, past the C library.)
void prepare_standard_error() {
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (win32::is_console(err)) {
    static ConsoleBuffer buffer(err);
    std::cerr.rdbuf(&buffer);
  }
}

// A console counts as a terminal only when it understands the escape
// sequences that redraw the progress line; an older console gets none.
bool standard_error_is_terminal() {
  static const bool terminal = enable_escape_sequences(GetStdHandle(STD_ERROR_HANDLE));
  return terminal;
}

std::size_t standard_error_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace vask::platform
