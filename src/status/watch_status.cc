#include "status/watch_status.h"

namespace vask::status {

// Placeholder until the command is built; the entry can already dispatch to it.
Result<void> watch_status(const cli::Status&, cli::CommandEnv&) {
  return CiError{"status: not available yet", {}};
}

}  // namespace vask::status
