#pragma once

#include "cli/ci_error.h"
#include "cli/cli.h"
#include "cli/command_env.h"

namespace vask::environments {

// The body of the `environments` command: one fetch, printed as text or JSON.
// Fails when the output could not be written.
Result<void> list_environments(const cli::Environments& options, cli::CommandEnv& env);

}  // namespace vask::environments
