#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::environments {

// The body of the `environments` command: one fetch, printed as text or JSON.
// Fails when the output could not be written.
Result<void> list_environments(const cli::Environments& options, command::CommandEnv& env);

}  // namespace vask::environments
