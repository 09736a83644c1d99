/*
 * Answers for POSIX systems the questions on which test expectations differ by platform. Failure
 * texts come from the program's own os_error_text, given the errno the provoked call should end
 * with. The rest acts on the whole process: ScopedEnv changes its environment and
 * with_standard_output_in_file its descriptor 1, each putting the former state back.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "platform/os_error.h"
#include "support/platform_differences.h"

namespace vask::testing {

std::string printed_path(const std::filesystem::path& path) { return path.string(); }

std::string exists_failure() { return platform::os_error_text(EEXIST); }
std::string missing_directory_failure() { return platform::os_error_text(ENOENT); }
std::string missing_oddly_named_directory_failure() { return platform::os_error_text(ENOENT); }
std::string directory_at_target_failure() { return platform::os_error_text(EISDIR); }
std::string file_on_the_way_failure() { return platform::os_error_text(ENOTDIR); }

bool file_system_has_fifos() { return true; }
bool make_fifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool can_make_symlinks() { return true; }

bool linux_programs_run_here() { return true; }

// Debian's own directories, under the multiarch name of the processor the
// program is built for.
OpenSslDirectories openssl_directories() {
#if defined(__aarch64__)
  const std::string lib = "/usr/lib/aarch64-linux-gnu";
#else
  const std::string lib = "/usr/lib/x86_64-linux-gnu";
#endif
  return {"/usr/lib/ssl", lib + "/engines-3", lib + "/ossl-modules"};
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name)) {
    // Set but empty differs from unset: with an old value of "", the destructor sets "" again
    // instead of removing the variable.
    had_value_ = true;
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_value_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void with_standard_output_in_file(const std::filesystem::path& path, const std::function<void()>& body) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  // Text still buffered belongs to the old output; unflushed, it could land in the file once
  // descriptor 1 is switched.
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  // Descriptor 1 now keeps the file open by itself.
  close(fd);
  body();
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

const char* null_device() { return "/dev/null"; }

}  // namespace vask::testing
