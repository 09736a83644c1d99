#include "logs/save_full_log.h"

namespace vask::logs {

// Placeholder until the command is built; the entry can already dispatch to it.
Result<void> save_full_log(const cli::Logs&, cli::CommandEnv&) {
  return CiError{"logs --output: not available yet", {}};
}

}  // namespace vask::logs
