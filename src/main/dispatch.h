#pragma once

#include <functional>

#include "api/command_env.h"
#include "base/ci_error.h"
#include "cli/cli.h"

namespace vask {

// The command bodies the entry can run. The program runs the real ones;
// tests put recorders in their place.
struct Commands {
  std::function<Result<void>(const cli::Status&, api::CommandEnv&)> status;
  std::function<Result<void>(const cli::Logs&, api::CommandEnv&)> logs;
  std::function<Result<void>(const cli::Download&, api::CommandEnv&)> download;
  std::function<Result<void>(const cli::Environments&, api::CommandEnv&)> environments;
};

// The real command bodies.
const Commands& command_bodies();

// Runs exactly one command, the one `cli` names.
Result<void> dispatch(const cli::Cli& cli, api::CommandEnv& env, const Commands& commands);

}  // namespace vask
