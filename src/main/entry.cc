#include "main/entry.h"

namespace vask {

// Placeholder until the grammar and the start-up sequence are built.
int run_program(ProgramEnv& env) {
  env.err << "vask-ci: not available yet\n";
  return 1;
}

}  // namespace vask
