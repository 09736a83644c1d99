#include "under_wine.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/os_error.h"

namespace vask::e2e {

const std::optional<std::string>& windows_build() {
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    const char* value = ::getenv("VASK_E2E_WINDOWS_BUILD");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  }();
  return dir;
}

std::vector<std::string> command_for(const std::string& program) {
  if (!under_wine()) return {program};
  return {"wine", program};
}

std::string shown_path(const std::filesystem::path& path) {
  std::string shown = path.string();
  if (!under_wine()) return shown;
  // Drive Z: is the Linux root under wine.
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  return "\\\\?\\Z:" + shown;
}

std::string target_exists_text() {
  if (!under_wine()) return platform::os_error_text(EEXIST);
  // ERROR_ALREADY_EXISTS, from the rename that refuses to replace.
  return "File already exists. (os error 183)";
}

std::string e2e_program_name() { return under_wine() ? "vask-ci-e2e.exe" : "vask-ci-e2e"; }

namespace {

// Each left out with why it cannot run against the Windows program.
const std::pair<const char*, const char*> kLeftOut[] = {
    {"TransportTest.*", "drives the Linux build's libcurl transport inside this process; starts no program"},
    {"TerminalTest.*", "needs a pseudo-terminal; wine gives the program no console"},
    {"FaultTest.NoSpaceLeftOnTheDevice*", "mounts a small tmpfs"},
    {"FaultTest.OutputDirectoryWithoutWritePermission*", "POSIX permission bits and dropping privileges"},
    {"FaultTest.Interrupt*", "POSIX signals"},
    {"OutputFailureTest.*", "/dev/full and a closed pipe's SIGPIPE"},
    {"DownloadTest.ADirectoryNameThatIsNotUtf8*", "Windows names are UTF-16: bytes that are not UTF-8 cannot name a directory"},
    {"InstallLayout*", "installs the Linux build"},
};

}  // namespace

std::string left_out_filter() {
  if (!under_wine()) return {};
  std::string filter;
  for (const auto& [pattern, reason] : kLeftOut) {
    std::fprintf(stderr, "left out under wine: %s (%s)\n", pattern, reason);
    filter += filter.empty() ? "-" : ":";
    filter += pattern;
  }
  return filter;
}

}  // namespace vask::e2e
