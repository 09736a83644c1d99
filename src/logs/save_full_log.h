#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::logs {

// The `logs --output` command: fetches the whole log of `options.job` as
// text and stores it at `output` (a native path, as typed) through a staged
// file, showing progress on a terminal; prints the path and the size.
Result<void> save_full_log(const cli::Logs& options, const std::string& output, command::CommandEnv& env);

}  // namespace vask::logs
