#include "environments/list_environments.h"

namespace vask::environments {

// Placeholder until the command is built; the entry can already dispatch to it.
Result<void> list_environments(const cli::Environments&, cli::CommandEnv&) {
  return CiError{"environments: not available yet", {}};
}

}  // namespace vask::environments
