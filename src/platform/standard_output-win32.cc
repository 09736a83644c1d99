#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/os_error.h"
#include "platform/standard_output.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

HANDLE standard_output_handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// A console shows text given to WriteConsoleW as UTF-16 whatever its code
// page; anything else (a file, a pipe) receives the program's UTF-8 bytes
// unchanged, with no line-feed translation, through WriteFile.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Length of `text` without an unfinished UTF-8 sequence at its end, which a
// console write would turn into a replacement character though its next
// bytes are on their way.
std::size_t complete_length(const char* text, std::size_t length) {
  std::size_t back = 0;
  while (back < length && back < 3 && (static_cast<unsigned char>(text[length - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == length) return length;
  const auto lead = static_cast<unsigned char>(text[length - 1 - back]);
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return needed > back + 1 ? length - 1 - back : length;
}

// The failure code for a write that moved nothing yet did not fail.
constexpr DWORD kNoProgress = ERROR_WRITE_FAULT;

DWORD write_console(HANDLE console, const char* data, std::size_t size) {
  const std::wstring wide = win32::widen(std::string_view(data, size));
  const wchar_t* left = wide.data();
  std::size_t count = wide.size();
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 8192));
    if (!WriteConsoleW(console, left, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return kNoProgress;
    left += written;
    count -= written;
  }
  return ERROR_SUCCESS;
}

DWORD write_bytes(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (!WriteFile(file, data, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return kNoProgress;
    data += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::optional<WriteFailure> StandardOutput::failure() const {
  if (error_ == 0) return std::nullopt;
  // A pipe whose reader closed its end: ERROR_NO_DATA once it is gone,
  // ERROR_BROKEN_PIPE on some kinds of pipe.
  const bool gone = error_ == ERROR_NO_DATA || error_ == ERROR_BROKEN_PIPE;
  return WriteFailure{.reader_gone = gone, .text = os_error_text(error_)};
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize StandardOutput::xsputn(const char* data, std::streamsize size) {
  if (error_ != 0) return 0;
  if (is_console(standard_output_handle())) {
    // Through the buffer a piece at a time, so that an unfinished character
    // the buffer keeps back stays in front of the bytes that finish it.
    std::streamsize done = 0;
    while (done < size) {
      if (pptr() == epptr() && !drain()) return 0;
      const std::streamsize n = std::min<std::streamsize>(size - done, epptr() - pptr());
      traits_type::copy(pptr(), data + done, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      done += n;
    }
    return size;
  }
  if (size <= epptr() - pptr()) {
    traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // Too big for what is left: send what is buffered, then the text itself
  // unless it fits the emptied buffer, so a long log line is never copied
  // in pieces.
  if (!drain()) return 0;
  if (size < epptr() - pptr()) {
    traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  return write_all(data, static_cast<std::size_t>(size)) ? size : 0;
}

int StandardOutput::sync() { return drain() ? 0 : -1; }

bool StandardOutput::drain() {
  if (error_ != 0) return false;
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  std::size_t ready = pending;
  if (is_console(standard_output_handle())) {
    ready = complete_length(pbase(), pending);
    // A buffer that holds nothing but an unfinished sequence goes as it is.
    if (ready == 0 && pending == sizeof buffer_) ready = pending;
  }
  if (!write_all(pbase(), ready)) return false;
  const std::size_t rest = pending - ready;
  std::memmove(buffer_, buffer_ + ready, rest);
  setp(buffer_, buffer_ + sizeof buffer_);
  pbump(static_cast<int>(rest));
  return true;
}

bool StandardOutput::write_all(const char* data, std::size_t size) {
  if (size == 0) return true;
  const HANDLE out = standard_output_handle();
  DWORD error = ERROR_INVALID_HANDLE;
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    error = is_console(out) ? write_console(out, data, size) : write_bytes(out, data, size);
  }
  if (error == ERROR_SUCCESS) return true;
  error_ = static_cast<int>(error);
  // Nothing is buffered any more: every later write comes to overflow or
  // xsputn and fails there.
  setp(nullptr, nullptr);
  return false;
}

// Windows sends no signal for a closed pipe: the write fails with
// ERROR_NO_DATA, which is what StandardOutput reports. Nothing to change.
void report_closed_pipes_as_write_errors() {}

}  // namespace vask::platform
