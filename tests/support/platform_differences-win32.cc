/*
 * The Windows answers to the questions tests ask about their platform, with Win32 error codes
 * behind the failure texts. Symbolic link support is found out by trying, while the other answers
 * are fixed. ScopedEnv and with_standard_output_in_file change the state of the whole process and
 * restore it afterwards.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "platform/os_error.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"

namespace vask::testing {

namespace fs = std::filesystem;

std::string printed_path(const fs::path& path) {
  std::string text = fs::path(path).make_preferred().string();
  // The prefix is added only where it is missing, so a path already in extended form does not get
  // it twice.
  if (text.rfind("\\\\?\\", 0) != 0) text = "\\\\?\\" + text;
  return text;
}

std::string exists_failure() { return platform::os_error_text(ERROR_ALREADY_EXISTS); }
std::string missing_directory_failure() { return platform::os_error_text(ERROR_PATH_NOT_FOUND); }
std::string missing_oddly_named_directory_failure() { return platform::os_error_text(ERROR_INVALID_NAME); }
std::string directory_at_target_failure() { return platform::os_error_text(ERROR_ACCESS_DENIED); }
std::string file_on_the_way_failure() { return platform::os_error_text(ERROR_ALREADY_EXISTS); }

bool file_system_has_fifos() { return false; }
bool make_fifo(const fs::path&) { return false; }

bool can_make_symlinks() {
  // The probe runs once, on the first call, and its answer is kept for the rest of the process.
  static const bool answer = [] {
    TempDir dir;
    std::error_code failed;
    fs::create_directory_symlink(dir.path(), dir.path() / "link", failed);
    // Looks for the link itself, because a reported success does not prove that one was made.
    return !failed && fs::is_symlink(dir.path() / "link", failed);
  }();
  return answer;
}

bool linux_programs_run_here() { return false; }

OpenSslDirectories openssl_directories() {
  const std::string ssl = "C:/Program Files/Common Files/SSL";
  return {ssl, ssl + "/engines-3", ssl + "/ossl-modules"};
}

// _putenv_s changes the C library's copy and the process's own block, so
// both getenv and GetEnvironmentVariableW (and child processes) see it.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before _putenv_s runs, which may invalidate the pointer getenv returned.
  if (const char* old = getenv(name)) {
    had_value_ = true;
    old_ = old;
  }
  _putenv_s(name, value.c_str());
}

ScopedEnv::~ScopedEnv() { _putenv_s(name_.c_str(), had_value_ ? old_.c_str() : ""); }

void with_standard_output_in_file(const fs::path& path, const std::function<void()>& body) {
  // CREATE_NEW fails if the path already exists. The share mode of 0 keeps others from opening the
  // file until CloseHandle, so its contents are to be read after this function returns.
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path.string());
  std::cout.flush();
  std::fflush(stdout);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // Changes the handle that GetStdHandle reports; the C runtime's own stdout descriptor stays
  // where it was.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  body();
  // Restored before the file is closed, so the standard handle does not name a closed one.
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
}

const char* null_device() { return "NUL"; }

}  // namespace vask::testing
