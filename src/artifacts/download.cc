#include "artifacts/download.h"

namespace vask::artifacts {

// Placeholder until the command is built; the entry can already dispatch to it.
Result<void> download_artifacts(const cli::Download&, cli::CommandEnv&) {
  return CiError{"download: not available yet", {}};
}

}  // namespace vask::artifacts
