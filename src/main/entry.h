#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_transport.h"
#include "base/ci_error.h"
#include "command/command_env.h"
#include "main/dispatch.h"
#include "platform/clock.h"
#include "platform/output_buffer.h"

namespace vask {

// Everything the entry needs from the outside world; main() builds the real
// one, tests build one from string streams and fakes.
struct ProgramEnv {
  // The process arguments as bytes, argv[0] included.
  std::vector<std::string> args;
  // Reads standard input to its end, but at most `limit` bytes.
  std::function<Result<std::string>(std::size_t limit)> read_input;
  // The standard streams, lent to the command too.
  command::Streams streams;
  // Why writing to `streams.out` failed, once it has. Unset, or while it
  // tells nothing, a failed `out` ends the program with status 1 and
  // nothing more said.
  std::function<std::optional<platform::WriteFailure>()> out_failure = {};
  platform::Clock& clock;
  // Builds the HTTP transport; called only after the credentials passed.
  std::function<Result<std::unique_ptr<api::HttpTransport>>()> make_transport;
  // Finds the repository a command is about.
  context::RepositoryResolver& repository;
  std::string api_base_url;
};

// The start-up sequence: parse, JSON error mode, credentials, client, one
// command. Returns the exit status (0, 1 or 2). Standard output that could not
// be written fails the program whatever it was doing (status 1): the
// operating system's text goes to standard error, also in JSON error mode,
// where the error document could not reach a broken output anyway; a reader
// that went away gets no message at all.
int run_program(ProgramEnv& env);

// The same with the given command bodies in place of the real ones.
int run_program(ProgramEnv& env, const Commands& commands);

}  // namespace vask
