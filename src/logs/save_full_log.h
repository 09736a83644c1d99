#pragma once

#include "cli/ci_error.h"
#include "cli/cli.h"
#include "cli/command_env.h"

namespace vask::logs {

// The body of the `logs --output` command.
Result<void> save_full_log(const cli::Logs& options, cli::CommandEnv& env);

}  // namespace vask::logs
