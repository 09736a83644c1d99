#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/standard_output.h"

namespace vask::platform {

std::optional<WriteFailure> StandardOutput::failure() const {
  if (error_ == 0) return std::nullopt;
  return WriteFailure{.reader_gone = error_ == EPIPE, .text = os_error_text(error_)};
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
  if (!write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()))) return false;
  setp(buffer_, buffer_ + sizeof buffer_);
  return true;
}

bool StandardOutput::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes makes no progress; name it as the device's
      // failure rather than spin.
      error_ = n < 0 ? errno : EIO;
      // Nothing is buffered any more: every later write comes to overflow
      // or xsputn and fails there.
      setp(nullptr, nullptr);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void report_closed_pipes_as_write_errors() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vask::platform
