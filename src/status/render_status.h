#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

#include "base/ci_error.h"

namespace vask::status {

// Writes one status document to `out`: with `json`, the whole document as one
// line of compact key-ordered JSON; otherwise the Japanese text block (heading,
// job lines with admission reasons, artifact lines, the run's page). Texts the
// service names (job names, steps, reasons, artifact names and paths) are
// stripped of control characters. Missing or mistyped members fall back and
// never fail; the only failure is a document the JSON writer refuses, in which
// case nothing is written.
Result<void> render_status(const nlohmann::json& document, bool json, std::ostream& out);

}  // namespace vask::status
