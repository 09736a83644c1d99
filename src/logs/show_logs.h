#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::logs {

// The `logs` command without an output file: fetches the logs
// document and shows each job's last lines; with `follow`, fetches again
// every 5 seconds, shows only changed documents and lines not shown before,
// and succeeds once every job's log is final or fails once `timeout` seconds
// have passed. A failed fetch ends the command at once, after what was shown,
// and so does a pass that could not be written.
Result<void> show_logs(const cli::Logs& options, command::CommandEnv& env);

}  // namespace vask::logs
