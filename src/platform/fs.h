#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ci_error.h"

// File-system primitives. Paths are native path texts (UTF-8 here). Every
// failure's message is the operating system's text, "{} (os error {})".
namespace vask::platform {

// An open file, readable and writable; closed when destroyed.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Writes every byte at the current position, continuing after partial
  // writes and interrupted calls.
  Result<void> write_all(std::string_view bytes);
  // Asks the system to start writing what has been written so far to
  // storage, without waiting for it, so that a later sync() finds little
  // left to do. Only a hint: it never fails and guarantees nothing.
  void start_writeback();
  // Flushes the file's data and metadata to stable storage.
  Result<void> sync();
  // Closes the file; a closed file ignores a second close.
  void close();

 private:
  friend Result<std::optional<File>> create_file_exclusive(const std::string& path);
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The separator that join_path puts between two parts ("/" here).
char path_separator();

// True for a path that does not depend on the working directory.
bool is_absolute_path(std::string_view path);

// `base` and `rest` joined with one separator; a `rest` of "." gives `base`.
std::string join_path(std::string_view base, std::string_view rest);

// The directory part of a path (without its last component and the
// separators before it); "" when the path has none. "/x" gives "/".
std::string directory_part(std::string_view path);

// The last component of a path: what follows its last separator ("" when
// the path ends with one).
std::string_view last_component(std::string_view path);

// The directory that holds `path`: its directory part, or "." (the current
// directory) when it has none.
std::string containing_directory(std::string_view path);

// Creates the directory and every missing ancestor; an existing directory
// is fine.
Result<void> create_directories(const std::string& path);

// The absolute path with every symbolic link, "." and ".." resolved. The
// path must exist.
Result<std::string> canonical_path(const std::string& path);

// Whether anything can be found at the path, links followed. A lookup that
// fails for any reason counts as nothing there.
bool path_exists(const std::string& path);

// The current working directory.
Result<std::string> current_directory();

// The path made independent of the working directory, with the system's own
// rules: on Windows a path rooted on the current drive ("\\x") or relative
// to a drive's directory ("C:x") is completed from that drive, not appended
// to the working directory. An absolute path is returned as it is given.
Result<std::string> absolute_path(const std::string& path);

// Creates a new file that must not exist yet (mode 0666 before the umask),
// opened for reading and writing. Empty when anything of that name already
// exists; a failure for every other reason.
Result<std::optional<File>> create_file_exclusive(const std::string& path);

// Renames `from` to `to`, failing when anything exists at `to`; the check
// and the rename are one atomic step.
Result<void> rename_no_replace(const std::string& from, const std::string& to);

// Renames `from` to `to`, replacing a file at `to` in the same step.
Result<void> rename_replace(const std::string& from, const std::string& to);

// Removes a file (not a directory).
Result<void> remove_file(const std::string& path);

// Flushes a directory's entries to stable storage, so a rename inside it
// survives a crash.
Result<void> sync_directory(const std::string& path);

// `count` bytes from the system's cryptographically secure random source.
Result<std::string> random_bytes(std::size_t count);

}  // namespace vask::platform
