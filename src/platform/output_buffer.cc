#include "platform/output_buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "platform/os_error.h"

namespace vask::platform {

std::optional<WriteFailure> OutputBuffer::failure() const {
  if (error_ == 0) return std::nullopt;
  return WriteFailure{.reader_gone = is_closed_pipe(error_), .text = os_error_text(error_)};
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize OutputBuffer::xsputn(const char* data, std::streamsize size) {
  if (error_ != 0) return 0;
  if (whole_characters_) {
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

int OutputBuffer::sync() { return drain() ? 0 : -1; }

bool OutputBuffer::drain() {
  if (error_ != 0) return false;
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  std::size_t ready = pending;
  if (whole_characters_) {
    ready = base::complete_utf8_length(std::string_view(pbase(), pending));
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

bool OutputBuffer::write_all(const char* data, std::size_t size) {
  if (size == 0) return true;
  const int error = write_to(stream_, data, size);
  if (error == 0) return true;
  error_ = error;
  // Nothing is buffered any more: every later write comes to overflow or
  // xsputn and fails there.
  setp(nullptr, nullptr);
  return false;
}

}  // namespace vask::platform
