#pragma once

#include "base/ci_error.h"
#include "cli/cli.h"
#include "command/command_env.h"

namespace vask::status {

// The body of the `status` command: fetches the run's status document and
// prints it; with `watch`, fetches again every `interval` seconds, prints a
// document only when it differs from the one before, and succeeds once the
// run has finished (whatever its result) or fails once `timeout` seconds have
// passed. A failed fetch ends the command at once, after what was printed,
// and so does a document that could not be written.
Result<void> run_status(const cli::Status& options, command::CommandEnv& env);

}  // namespace vask::status
