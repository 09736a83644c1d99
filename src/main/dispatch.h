#pragma once

#include <functional>

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask {

// The command bodies the entry can run. The program runs the real ones;
// tests put recorders in their place.
struct Commands {
  std::function<Result<void>(const cli::Status&, command::CommandEnv&)> status;
  std::function<Result<void>(const cli::Logs&, command::CommandEnv&)> logs;
  std::function<Result<void>(const cli::Download&, command::CommandEnv&)> download;
  std::function<Result<void>(const cli::Environments&, command::CommandEnv&)> environments;
};

// The real command bodies.
const Commands& command_bodies();

// Runs exactly one command, the one `cli` names.
Result<void> dispatch(const cli::Cli& cli, command::CommandEnv& env, const Commands& commands);

}  // namespace vask
