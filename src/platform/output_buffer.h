#pragma once

#include <cstddef>
#include <optional>
#include <streambuf>
#include <string>

namespace vask::platform {

// Why writing to standard output failed.
struct WriteFailure {
  // The reader went away (a closed pipe): there is nobody left to tell.
  bool reader_gone = false;
  // The operating system's text, "{message} (os error {code})".
  std::string text;
};

// Which of the process's output streams an OutputBuffer writes to.
enum class OutputStream { standard_output, standard_error };

// A stream buffer over the process's standard output (or standard error)
// that remembers the first write that failed, which a std::ostream alone
// forgets. From then on everything written is dropped and every write and
// flush reports failure. A stream that cannot take more bytes yet (a full
// pipe in non-blocking mode, as some parents hand over) is waited on, never
// counted as failed.
class OutputBuffer final : public std::streambuf {
 public:
  explicit OutputBuffer(OutputStream stream = OutputStream::standard_output)
      : stream_(stream), whole_characters_(takes_whole_characters(stream)) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The first failed write, if any.
  std::optional<WriteFailure> failure() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // Writes the buffered bytes; false once a write has failed.
  bool drain();
  // Writes `size` bytes straight to the stream, all of them.
  bool write_all(const char* data, std::size_t size);

  // What each system supplies (output_buffer-<system>.cc):
  // Writes every byte to `stream`, waiting while it is full; 0 or the
  // system's error code.
  static int write_to(OutputStream stream, const char* data, std::size_t size);
  // Whether a character must reach `stream` whole (a console that is given
  // text, not bytes), so an unfinished one is held back until it is complete.
  static bool takes_whole_characters(OutputStream stream);
  // Whether the error code means the reader went away.
  static bool is_closed_pipe(int error);

  OutputStream stream_;
  // Asked once: the kind of stream does not change while the program runs,
  // and every small write would otherwise ask the system again.
  bool whole_characters_;
  char buffer_[16384];
  int error_ = 0;
};

// Makes a write to a pipe whose reader has gone fail with an error instead of
// ending the process with a signal, so the program can stop in order (and
// remove a temporary file on the way). Called once at start.
void report_closed_pipes_as_write_errors();

}  // namespace vask::platform
