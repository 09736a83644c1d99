#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/fs-win32.h"
#include "platform/os_error.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

using win32::native_path;

win32::AttributeWatcher g_attribute_watcher;

void attributes_set(const std::string& path, DWORD attributes) {
  if (g_attribute_watcher) g_attribute_watcher(path, attributes);
}

// Gives the open file `attributes` (none: FILE_ATTRIBUTE_NORMAL). The times
// are left as they are: zero means unchanged.
bool set_attributes(HANDLE handle, const std::string& path, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  attributes_set(path, basic.FileAttributes);
  return true;
}

CiError os_failure(DWORD code) { return CiError{os_error_text(static_cast<int>(code)), {}}; }

CiError last_failure() { return os_failure(GetLastError()); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Length of the part of a path that names its root: "C:\", "\\?\C:\",
// "\\server\share\", "\\?\UNC\server\share\", "\"; 0 for a relative path.
std::size_t root_length(std::string_view path) {
  auto after_components = [&](std::size_t start, int count) {
    std::size_t i = start;
    for (int n = 0; n < count; ++n) {
      while (i < path.size() && !is_separator(path[i])) ++i;
      if (n + 1 < count && i < path.size()) ++i;
    }
    return i < path.size() ? i + 1 : i;
  };
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return after_components(8, 2);
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return after_components(4, 1);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return after_components(2, 2);
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (!path.empty() && is_separator(path[0])) return 1;
  return 0;
}

// Opens whatever is at the path for reading its metadata only, following
// links and junctions; directories included.
HANDLE open_for_metadata(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool is_directory(const std::wstring& path) {
  const HANDLE handle = open_for_metadata(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool directory =
      GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  return directory;
}

// Renames through the open file, so the target's existence is checked and
// the name changed in one step. The staged file is still open elsewhere with
// delete sharing, which lets this second handle rename it. Its temporary
// attribute (a hint to keep the data in memory) is cleared first, whether
// or not the file reports it: the placed file is an ordinary one. A rename
// that fails marks the file temporary again, as the file it still is.
Result<void> rename_by_handle(const std::string& from, const std::string& to, bool replace) {
  const std::wstring source = native_path(from);
  const std::wstring target = native_path(to);
  const HANDLE handle =
      CreateFileW(source.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_failure();

  // The attributes of the staged file, the temporary one included even where
  // the file system does not keep it (wine).
  DWORD staged = FILE_ATTRIBUTE_TEMPORARY;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    staged |= basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
  }
  if (!set_attributes(handle, from, staged & ~static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY))) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return os_failure(code);
  }

  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> storage(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  const bool renamed =
      SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(storage.size()));
  const DWORD code = renamed ? 0 : GetLastError();
  if (!renamed) (void)set_attributes(handle, from, staged);
  CloseHandle(handle);
  if (!renamed) return os_failure(code);
  return success();
}

}  // namespace

win32::AttributeWatcher win32::watch_file_attributes(AttributeWatcher watcher) {
  return std::exchange(g_attribute_watcher, std::move(watcher));
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

File::~File() { close(); }

Result<void> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return last_failure();
    bytes.remove_prefix(written);
  }
  return success();
}

// Windows starts writing cached data on its own schedule and offers no
// request to start early without waiting.
void File::start_writeback() {}

Result<void> File::sync() {
  if (!FlushFileBuffers(handle_)) return last_failure();
  return success();
}

void File::close() {
  if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
}

char path_separator() { return '\\'; }

bool is_absolute_path(std::string_view path) {
  const std::size_t root = root_length(path);
  // "\x" and "C:x" still depend on the current drive or its directory.
  return root > 0 && !(root == 1) && !(root == 2 && path[1] == ':');
}

std::string join_path(std::string_view base, std::string_view rest) {
  if (rest == "." || rest.empty()) return std::string(base);
  if (base.empty()) return std::string(rest);
  std::string joined(base);
  if (!is_separator(joined.back())) joined += '\\';
  joined += rest;
  return joined;
}

std::string directory_part(std::string_view path) {
  const std::size_t root = root_length(path);
  std::size_t slash = path.size();
  while (slash > root && !is_separator(path[slash - 1])) --slash;
  if (slash <= root) return std::string(path.substr(0, root));
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > root && is_separator(dir.back())) dir.remove_suffix(1);
  return std::string(dir);
}

std::string_view last_component(std::string_view path) {
  std::size_t start = path.size();
  while (start > root_length(path) && !is_separator(path[start - 1])) --start;
  return path.substr(start);
}

Result<void> create_directories(const std::string& path) {
  std::string dir = path;
  while (dir.size() > root_length(dir) && is_separator(dir.back())) dir.pop_back();
  const std::wstring native = native_path(dir);
  if (CreateDirectoryW(native.c_str(), nullptr)) return success();
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    // Something is there already; only a directory (or a link to one) will do.
    if (is_directory(native)) return success();
    return os_failure(code);
  }
  if (code != ERROR_PATH_NOT_FOUND) return os_failure(code);
  const std::string parent = directory_part(dir);
  if (parent.empty() || parent == dir) return os_failure(code);
  auto made = create_directories(parent);
  if (!made) return made;
  if (CreateDirectoryW(native.c_str(), nullptr)) return success();
  code = GetLastError();
  // Another process may have made it in the meantime.
  if (code == ERROR_ALREADY_EXISTS && is_directory(native)) return success();
  return os_failure(code);
}

Result<std::string> canonical_path(const std::string& path) {
  const HANDLE handle = open_for_metadata(native_path(path));
  if (handle == INVALID_HANDLE_VALUE) return last_failure();
  // Room for the longest path there is: some systems answer a short buffer
  // with ERROR_MORE_DATA instead of the size they need.
  std::wstring final_path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= final_path.size()) {
    const DWORD code = length == 0 ? GetLastError() : ERROR_MORE_DATA;
    CloseHandle(handle);
    return os_failure(code);
  }
  final_path.resize(length);
  CloseHandle(handle);
  return win32::narrow(final_path);
}

bool path_exists(const std::string& path) {
  const HANDLE handle = open_for_metadata(native_path(path));
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(handle);
  return true;
}

Result<std::string> current_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return last_failure();
  std::wstring cwd(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, cwd.data());
  if (length == 0 || length >= size) return last_failure();
  cwd.resize(length);
  return win32::narrow(cwd);
}

Result<std::string> absolute_path(const std::string& path) {
  if (is_absolute_path(path)) return path;
  const std::wstring wide = win32::widen(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return last_failure();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return last_failure();
  full.resize(length);
  return win32::narrow(full);
}

// The staged file: created only if nothing has the name, marked temporary
// while it is written, and shared for delete so that it can be renamed into
// place, or removed by the interrupt handler, while it is still open.
Result<std::optional<File>> create_file_exclusive(const std::string& path) {
  const HANDLE handle = CreateFileW(native_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return std::optional<File>();
    return os_failure(code);
  }
  attributes_set(path, FILE_ATTRIBUTE_TEMPORARY);
  File file;
  file.handle_ = handle;
  return std::optional<File>(std::move(file));
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  return rename_by_handle(from, to, false);
}

Result<void> rename_replace(const std::string& from, const std::string& to) {
  return rename_by_handle(from, to, true);
}

Result<void> remove_file(const std::string& path) {
  if (!DeleteFileW(native_path(path).c_str())) return last_failure();
  return success();
}

// NTFS journals its directory entries itself, and Windows has no call that
// flushes a directory; what is left to check is that the directory is there.
Result<void> sync_directory(const std::string& path) {
  const HANDLE handle = open_for_metadata(native_path(path));
  if (handle == INVALID_HANDLE_VALUE) return last_failure();
  CloseHandle(handle);
  return success();
}

Result<std::string> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - filled, 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + filled), chunk,
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return os_failure(RtlNtStatusToDosError(status));
    filled += chunk;
  }
  return bytes;
}

}  // namespace vask::platform
