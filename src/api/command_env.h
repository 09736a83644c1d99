#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "api/ci_client.h"
#include "platform/ci_error.h"
#include "platform/clock.h"

namespace vask::api {

// What a command is lent by the entry: the client, the output streams, the
// clock and the build setting it needs. Tests pass string streams and fakes.
struct CommandEnv {
  api::CiClient& client;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  platform::Clock& clock;
  std::string service_host;
  // Current width of the terminal on `err` (0 when unknown), for progress lines.
  std::function<std::size_t()> err_columns = {};
  // Why writing to `out` failed, in the operating system's words; asked only
  // once `out` has failed. Unset where nothing more is known.
  std::function<std::string()> out_failure = {};
};

// Success while everything written to `env.out` could be written. Once a
// write or a flush has failed, the failure that ends the command: output
// nobody receives is not a result.
Result<void> output_written(const CommandEnv& env);

}  // namespace vask::api
