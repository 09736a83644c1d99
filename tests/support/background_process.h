#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/ci_error.h"
#include "platform/process.h"

namespace vask::testing {

// A program left running while the test goes on (the stand-in service, a
// download to interrupt). Dropping it kills the program if it still runs and
// waits for it.
class BackgroundProcess {
 public:
  virtual ~BackgroundProcess() = default;
  // Its standard output up to and including the next line feed. Fails when
  // the output ends first or `limit` passes.
  virtual Result<std::string> read_line(std::chrono::milliseconds limit) = 0;
  // Asks the program to end, waits for it and returns its exit status (-1
  // when a signal ended it).
  virtual int stop() = 0;
  // Sends the program the signal with this number (SIGINT, SIGTERM, SIGHUP
  // ...), waits for it and returns its exit status (-1 when the signal ended
  // it without a handler).
  virtual int signal_and_wait(int signal_number) = 0;
};

// Starts the program with its standard output readable through read_line and
// its standard error shared with the test. `spec.timeout` does not apply.
Result<std::unique_ptr<BackgroundProcess>> start_process(const platform::ProcessSpec& spec);

}  // namespace vask::testing
