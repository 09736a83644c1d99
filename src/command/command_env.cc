#include "command/command_env.h"

namespace vask::command {

Result<void> output_written(const CommandEnv& env) {
  if (env.streams.out) return success();
  return CiError{{}, "standard output could not be written"};
}

}  // namespace vask::command
