#include "command/command_env.h"

namespace vask::command {

Result<void> output_written(const CommandEnv& env) {
  if (env.streams.out) return success();
  std::optional<platform::WriteFailure> failure;
  if (env.streams.out_failure) failure = env.streams.out_failure();
  return CiError{failure ? failure->text : std::string(), "standard output could not be written"};
}

}  // namespace vask::command
