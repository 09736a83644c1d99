#pragma once

// The end-to-end tests can run the Windows programs under wine instead of
// the Linux ones: VASK_E2E_WINDOWS_BUILD names the Windows build directory
// (the one holding vask-ci.exe, vask-ci-e2e.exe and test-certs/), with
// WINEPREFIX naming a prefix whose wineserver is already up (as
// scripts/test-windows.sh prepares it). Everything
// that differs on that side is kept here: how a program is started, how the
// programs print paths and system failures, and the tests left out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vask::e2e {

// The Windows build directory when the tests run under wine.
const std::optional<std::string>& windows_build();
inline bool under_wine() { return windows_build().has_value(); }

// The command that starts `program`: itself, or wine and it.
std::vector<std::string> command_for(const std::string& program);

// The command that starts `program` with standard stream `fd` (0, 1 or 2)
// closed: on Linux a shell closes the descriptor before it starts the
// program; under wine a Windows parent starts it without that handle (a
// Linux descriptor closed before wine starts is taken by wine itself).
std::vector<std::string> command_without_stream(const std::string& program, int fd);

// What writing to a standard output or error that was closed at start
// reports: the system's text for a bad descriptor or a missing handle.
std::string closed_stream_text();

// The exit status a shell sees when Ctrl+C ended the program: 128 + SIGINT
// on Linux; under wine the low byte of 0xC000013A (STATUS_CONTROL_C_EXIT),
// which is all of a Windows exit status that wine hands to Linux.
int ctrl_c_exit_status();

// A path as the program prints the file or directory it made there: the
// path itself on Linux, its extended-length form (\\?\Z:\...) on Windows.
std::string shown_path(const std::filesystem::path& path);

// The system's text when the target was created by someone else first.
std::string target_exists_text();

// The name the test build gives itself in usage lines: the file name it was
// started by.
std::string e2e_program_name();

// A gtest filter leaving out the tests about mechanisms wine does not have;
// empty on Linux.
std::string left_out_filter();

}  // namespace vask::e2e
