#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::artifacts {

// The body of the `download` command.
Result<void> download_artifacts(const cli::Download& options, command::CommandEnv& env);

}  // namespace vask::artifacts
