#pragma once

#include "api/command_env.h"
#include "cli/cli.h"
#include "platform/ci_error.h"

namespace vask::logs {

// The body of the `logs --output` command.
Result<void> save_full_log(const cli::Logs& options, api::CommandEnv& env);

}  // namespace vask::logs
