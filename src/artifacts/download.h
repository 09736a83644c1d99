#pragma once

#include "api/command_env.h"
#include "base/ci_error.h"
#include "cli/cli.h"

namespace vask::artifacts {

// The body of the `download` command.
Result<void> download_artifacts(const cli::Download& options, api::CommandEnv& env);

}  // namespace vask::artifacts
