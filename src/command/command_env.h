#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

#include "api/ci_client.h"
#include "base/ci_error.h"
#include "context/repository.h"
#include "platform/clock.h"

namespace vask::command {

// The standard streams as the program and each command see them: where
// results and failures go, and what is known of the terminal on `err`. The
// entry's environment and the command's hold the same one.
struct Streams {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  // Current width of the terminal on `err` in columns (0 when unknown), for
  // progress lines.
  std::function<std::size_t()> err_columns = {};
};

// What a command is lent by the entry: the client, the streams, the clock and
// the finder of the repository it is about. Tests pass string streams and
// fakes (tests/support/scripted_client.h).
struct CommandEnv {
  api::CiClient& client;
  Streams streams;
  platform::Clock& clock;
  context::RepositoryResolver& repository;
};

// Success while everything written to `streams.out` could be written. Once a
// write or a flush has failed, the failure that ends the command: output
// nobody receives is not a result. It has no message: the entry finds the
// lost output before it reports any failure, and says why itself.
Result<void> output_written(const CommandEnv& env);

}  // namespace vask::command
