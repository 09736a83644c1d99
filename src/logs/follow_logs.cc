#include "logs/follow_logs.h"

namespace vask::logs {

// Placeholder until the command is built; the entry can already dispatch to it.
Result<void> follow_logs(const cli::Logs&, cli::CommandEnv&) {
  return CiError{"logs: not available yet", {}};
}

}  // namespace vask::logs
