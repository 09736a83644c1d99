#pragma once

#include "cli/ci_error.h"
#include "cli/cli.h"
#include "cli/command_env.h"

namespace vask::status {

// The body of the `status` command.
Result<void> watch_status(const cli::Status& options, cli::CommandEnv& env);

}  // namespace vask::status
