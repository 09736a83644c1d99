#pragma once

#include <functional>

#include "api/command_env.h"
#include "cli/cli.h"
#include "platform/ci_error.h"

namespace vask {

// The command bodies the entry can run. The program runs the real ones;
// tests put recorders in their place.
struct Commands {
  std::function<Result<void>(const cli::Status&, api::CommandEnv&)> status;
  std::function<Result<void>(const cli::Logs&, api::CommandEnv&)> follow_logs;
  std::function<Result<void>(const cli::Logs&, api::CommandEnv&)> save_full_log;
  std::function<Result<void>(const cli::Download&, api::CommandEnv&)> download;
  std::function<Result<void>(const cli::Environments&, api::CommandEnv&)> environments;
};

// The real command bodies.
const Commands& command_bodies();

// Runs exactly one command, the one `cli` names: `logs` saves the whole log
// when an output path was given and shows (or follows) the log otherwise.
Result<void> dispatch(const cli::Cli& cli, api::CommandEnv& env, const Commands& commands);

}  // namespace vask
