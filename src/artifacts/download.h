#pragma once

#include "api/command_env.h"
#include "cli/cli.h"
#include "platform/ci_error.h"

namespace vask::artifacts {

// The body of the `download` command.
Result<void> download_artifacts(const cli::Download& options, api::CommandEnv& env);

}  // namespace vask::artifacts
