/*
 * Turns the state of a command's output stream into success or an error.
 */
#include "api/command_env.h"

namespace vask::api {

Result<void> output_written(const CommandEnv& env) {
  if (env.out) return success();
  return CiError{env.out_failure ? env.out_failure() : std::string(), "standard output could not be written"};
}

}  // namespace vask::api
