#pragma once

#include <functional>

#include "cli/ci_error.h"
#include "cli/cli.h"
#include "cli/command_env.h"

namespace vask::cli {

// The command bodies the entry can run. The program runs the real ones;
// tests put recorders in their place.
struct Commands {
  std::function<Result<void>(const Status&, CommandEnv&)> status;
  std::function<Result<void>(const Logs&, CommandEnv&)> follow_logs;
  std::function<Result<void>(const Logs&, CommandEnv&)> save_full_log;
  std::function<Result<void>(const Download&, CommandEnv&)> download;
  std::function<Result<void>(const Environments&, CommandEnv&)> environments;
};

// The real command bodies.
const Commands& command_bodies();

// Runs exactly one command, the one `cli` names: `logs` saves the whole log
// when an output path was given and shows (or follows) the log otherwise.
Result<void> dispatch(const Cli& cli, CommandEnv& env, const Commands& commands);

}  // namespace vask::cli
