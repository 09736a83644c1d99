/*
 * Hands a logs command to the saving or the showing routine and returns that routine's result.
 */
#include "logs/run_logs.h"

#include "logs/save_full_log.h"
#include "logs/show_logs.h"

namespace vask::logs {

Result<void> run_logs(const cli::Logs& options, command::CommandEnv& env) {
  if (options.output) return save_full_log(options, *options.output, env);
  return show_logs(options, env);
}

}  // namespace vask::logs
