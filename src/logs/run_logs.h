#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::logs {

// The body of the `logs` command: saves the job's whole log when an output
// path was given (save_full_log), and shows or follows the logs document
// otherwise (show_logs).
Result<void> run_logs(const cli::Logs& options, command::CommandEnv& env);

}  // namespace vask::logs
