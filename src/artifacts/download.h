#pragma once

#include "cli/ci_error.h"
#include "cli/cli.h"
#include "cli/command_env.h"

namespace vask::artifacts {

// The body of the `download` command.
Result<void> download_artifacts(const cli::Download& options, cli::CommandEnv& env);

}  // namespace vask::artifacts
