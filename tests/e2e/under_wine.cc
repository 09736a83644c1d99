/*
 * Holds the answers that depend on whether the Linux or the Windows programs are under test. They
 * branch on under_wine(), which is true once windows_build() has found a directory. Tests build
 * their commands and expected texts from these functions, so the same test body serves both sides.
 */
#include "under_wine.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/os_error.h"
#include "under_emulator.h"

namespace vask::e2e {

const std::optional<std::string>& windows_build() {
  // The variable is read on the first call and kept, so changing the environment later has no
  // effect.
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    const char* value = ::getenv("VASK_E2E_WINDOWS_BUILD");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  }();
  return dir;
}

std::vector<std::string> command_for(const std::string& program) {
  // The emulator is asked about first, so it wins if both builds are named.
  if (under_emulator()) return {emulator(), program};
  if (!under_wine()) return {program};
  return {"wine", program};
}

std::vector<std::string> command_without_stream(const std::string& program, int fd) {
  if (!under_wine()) {
    // For fd 1 the script is: exec "$@" 1>&-. The final "sh" fills $0; without it the program's
    // own name would land there and be missing from "$@". Because of exec the program replaces the
    // shell, so the exit status and signals are its own.
    std::vector<std::string> command = {"sh", "-c", "exec \"$@\" " + std::to_string(fd) + ">&-", "sh"};
    for (auto& word : command_for(program)) command.push_back(std::move(word));
    return command;
  }
  // Drive Z: is the Linux root under wine.
  std::string windows_path = "Z:" + program;
  for (char& c : windows_path) {
    if (c == '/') c = '\\';
  }
  return {"wine", *windows_build() + "/start_without_handle.exe", std::to_string(fd), windows_path};
}

std::string closed_stream_text() {
  if (!under_wine()) return platform::os_error_text(EBADF);
  // ERROR_INVALID_HANDLE, in wine's words.
  return "Invalid handle. (os error 6)";
}

// The low byte is 0x3A, so 58 is expected under wine and 130 (128 + 2) on Linux.
int ctrl_c_exit_status() { return under_wine() ? 0xC000013A & 0xFF : 128 + SIGINT; }

std::string shown_path(const std::filesystem::path& path) {
  std::string shown = path.string();
  if (!under_wine()) return shown;
  // Drive Z: is the Linux root under wine.
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  // "/tmp/x" becomes "\\?\Z:\tmp\x". Windows does not turn slashes round in this form, hence the
  // loop above.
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
    {"FaultTest.NoSpaceLeftOnTheDevice*", "mounts a small tmpfs"},
    {"FaultTest.OutputDirectoryWithoutWritePermission*", "POSIX permission bits and dropping privileges"},
    {"FaultTest.Interrupt*", "POSIX signals"},
    {"OutputFailureTest.*", "/dev/full and a closed pipe's SIGPIPE"},
    {"SlowReaderTest.*", "a Linux pipe in non-blocking mode, which a Windows parent cannot hand over"},
    {"DownloadTest.ADirectoryNameThatIsNotUtf8*", "Windows names are UTF-16: bytes that are not UTF-8 cannot name a directory"},
    {"InstallLayout*", "installs the Linux build"},
    {"TerminalTest.AnArtifactDownloadShowsProgressThatFitsAResizedPane*",
     "wine's console keeps the size the pane had at start, so the program never learns of the resize"},
    {"ClosedStreamTest.WithoutANullDevice*", "hides /dev in a Linux mount namespace, which wine itself needs"},
    {"EmptyRootTest.*", "runs the Linux program in a root that holds nothing else; wine needs a whole system"},
};

}  // namespace

std::string left_out_filter() {
  if (!under_wine()) return {};
  std::string filter;
  for (const auto& [pattern, reason] : kLeftOut) {
    std::fprintf(stderr, "left out under wine: %s (%s)\n", pattern, reason);
    // One leading "-" covers the whole list; the patterns after the first are joined with ":".
    filter += filter.empty() ? "-" : ":";
    filter += pattern;
  }
  return filter;
}

}  // namespace vask::e2e
