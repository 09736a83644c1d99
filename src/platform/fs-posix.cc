#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/fs.h"
#include "platform/os_error.h"

#if !VASK_HAVE_RENAMEAT2
// musl (1.2.3) has no renameat2; this is the call glibc's makes. Weak, so that
// a test program can put its own in its place, as it can glibc's.
#define RENAME_NOREPLACE (1U << 0)
extern "C" __attribute__((weak)) int renameat2(int old_dir, const char* old_path, int new_dir,
                                               const char* new_path, unsigned int flags) noexcept {
  return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_path, new_dir, new_path, flags));
}
#endif

namespace vask::platform {
namespace {

CiError os_failure(int code) { return CiError{os_error_text(code), {}}; }

// Reads errno, so call it right after the failed call, before another can overwrite it.
CiError last_failure() { return os_failure(errno); }

// Stops at one character so that the root survives: "a//" gives "a", "//" gives "/".
std::string without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the descriptor and leave the file unopened.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { close(); }

// write may take only part of the buffer, so the part taken is cut off and the rest offered again.
// After a failure the earlier bytes stay in the file.
Result<void> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

// Only a hint to begin early: its result is ignored, and sync() is still what waits for the data.
void File::start_writeback() {
#ifdef __linux__
  // Length 0 covers the whole file; pages already on their way are skipped.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Result<void> File::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return last_failure();
  }
  return success();
}

void File::close() {
  // The descriptor is released even when close reports an error; retrying
  // could close a descriptor another part of the program has since opened.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

char path_separator() { return '/'; }

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string join_path(std::string_view base, std::string_view rest) {
  if (rest == "." || rest.empty()) return std::string(base);
  if (base.empty()) return std::string(rest);
  std::string joined(base);
  if (joined.back() != '/') joined += '/';
  joined += rest;
  return joined;
}

// "a//b" gives "a", "/a" gives "/", and a name without a slash gives an empty string.
std::string directory_part(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view dir = path.substr(0, slash);
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  if (dir.empty()) return "/";
  return std::string(dir);
}

// The result points into the caller's text and is empty when `path` ends in a slash.
std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Tries the deepest directory first and climbs only on ENOENT. With just "a" present, "a/b/c"
// fails, the inner call makes "a/b", and the second mkdir makes "a/b/c".
Result<void> create_directories(const std::string& path) {
  const std::string dir = without_trailing_separators(path);
  if (::mkdir(dir.c_str(), 0777) == 0) return success();
  // Saved at once, since the stat in is_directory may overwrite errno.
  int code = errno;
  if (code == EEXIST) {
    // Something is there already; only a directory (or a link to one) will do.
    if (is_directory(dir)) return success();
    return os_failure(code);
  }
  if (code != ENOENT) return os_failure(code);
  const std::string parent = directory_part(dir);
  // Ends the recursion: a one-part relative name has an empty parent, and "/" is its own.
  if (parent.empty() || parent == dir) return os_failure(code);
  auto made = create_directories(parent);
  if (!made) return made;
  if (::mkdir(dir.c_str(), 0777) == 0) return success();
  code = errno;
  // Another process may have made it in the meantime.
  if (code == EEXIST && is_directory(dir)) return success();
  return os_failure(code);
}

Result<std::string> canonical_path(const std::string& path) {
  // Given no buffer, realpath allocates the result with malloc, hence the free.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return last_failure();
  return std::string(resolved.get());
}

// Follows links, so a dangling link counts as absent here, though create_file_exclusive finds its
// name taken.
bool path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> current_directory() {
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  if (!cwd) return last_failure();
  return std::string(cwd.get());
}

// Works on the text alone: from "/w", "a/../b" becomes "/w/a/../b", and nothing need exist there.
Result<std::string> absolute_path(const std::string& path) {
  if (is_absolute_path(path)) return path;
  auto cwd = current_directory();
  if (!cwd) return cwd.error();
  return join_path(*cwd, path);
}

Result<std::optional<File>> create_file_exclusive(const std::string& path) {
  for (;;) {
    // O_EXCL makes the check and the creation one step. A taken name comes back as an empty
    // optional, not an error, so a caller can tell it from a real failure.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      File file;
      file.fd_ = fd;
      return std::optional<File>(std::move(file));
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST) return std::optional<File>();
    return last_failure();
  }
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return success();
  // Other errors, EEXIST among them, are final; ENOSYS means the kernel lacks the call.
  if (errno != EINVAL && errno != ENOSYS) return last_failure();
  // The file system does not know the flag. A hard link also fails when
  // anything exists at `to`, atomically; the temporary name is then dropped.
  if (::link(from.c_str(), to.c_str()) != 0) return last_failure();
  // The content is in place either way; a leftover second name is the
  // lesser harm than reporting a placed file as failed.
  ::unlink(from.c_str());
  return success();
}

// The target is swapped atomically, so a reader finds the old file or the new one; both paths must
// be on one file system.
Result<void> rename_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_failure();
  return success();
}

Result<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_failure();
  return success();
}

// A rename changes the directory rather than the file, so the new name needs a flush of its own.
Result<void> sync_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_failure();
  int code = 0;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      // Kept aside because close may change errno before the error is reported.
      code = errno;
      break;
    }
  }
  ::close(fd);
  if (code != 0) return os_failure(code);
  return success();
}

Result<std::string> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // May return fewer bytes than asked for, so each round continues at `filled`.
    const ssize_t n = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace vask::platform
