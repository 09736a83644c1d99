#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ci_error.h"

namespace vask::platform {

// One program to run and wait for. The program itself runs only git, with
// `argv` alone, and reads only its standard output; the other members serve
// the tests, which run the program, git and node through this same
// facility.
struct ProcessSpec {
  // argv[0] is looked up on the executable search path when it has no "/".
  std::vector<std::string> argv;
  // Bytes written to its standard input, which is then closed. Absent: the
  // child's standard input is closed from the start (reads see end of input).
  std::optional<std::string> stdin_data;
  // Variables set (or replaced) on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env_set;
  // Variables removed from the inherited environment.
  std::vector<std::string> env_unset;
  // Working directory; empty keeps the current one.
  std::string cwd;
  // run_process only: zero waits as long as the program runs; otherwise the
  // program is killed once this much time has passed.
  std::chrono::milliseconds timeout{0};
};

struct ProcessResult {
  // Exit status when the program exited; -1 when a signal ended it.
  int exit_status = -1;
  // The signal that ended it, or 0.
  int signal = 0;
  std::string out;
  std::string err;
  // The program was killed because its time ran out.
  bool timed_out = false;
};

// Runs the program to its end, capturing both output streams. Fails with the
// operating system's text when it cannot be started.
Result<ProcessResult> run_process(const ProcessSpec& spec);

}  // namespace vask::platform
