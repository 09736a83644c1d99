#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/ci_error.h"
#include "platform/fs.h"

namespace vask::artifacts {

// A file written under a temporary name in its final directory and moved
// onto its final path in one rename. Until it is placed it owns the
// temporary file: discarding it, destroying it or a failed placement removes
// the temporary file, so no half-written file ever carries the final name.
// While pending, its temporary path is also the one an interrupt removes
// (platform/interrupt.h); the commands keep one pending at a time.
class StagedFile {
 public:
  // Creates ".tmp" and six random letters or digits in `directory` (a
  // relative one is taken from the working directory), trying fresh names
  // while they are taken. Fails with the OS text, " at path " and the quoted
  // temporary path; "too many temporary files exist at path " and the quoted
  // directory when every attempt found its name taken.
  static Result<StagedFile> create_in(const std::string& directory);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Appends all the bytes. Fails with the OS text, " at path " and the
  // quoted temporary path; the file stays pending.
  Result<void> write_all(std::string_view bytes);

  // Flushes the content to stable storage. Fails with the OS text.
  Result<void> sync();

  // Moves the file onto `target`. Without `replace`, anything existing at
  // `target` makes it fail and is left untouched. On failure (the OS text)
  // the temporary file has been removed.
  Result<void> place(const std::string& target, bool replace);

  // Removes the temporary file; never fails.
  void discard();

 private:
  enum class State { pending, placed, discarded };
  StagedFile(std::string temp_path, platform::File file);

  std::string temp_path_;
  platform::File file_;
  State state_ = State::discarded;
  std::size_t unflushed_ = 0;  // bytes written since write-back was last started
};

}  // namespace vask::artifacts
