#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/ci_error.h"

namespace vask::logs {

// Per job (keyed by its numeric id), the line count of its log at the last
// pass that showed lines. Lives as long as one command, across its passes.
using ShownLines = std::map<std::int64_t, std::uint64_t>;

// A job's "job_id" as a signed 64-bit number: integers that fit are used as
// they are; anything else (too large, floating-point, string, null) is 0.
std::int64_t numeric_job_id(const nlohmann::json& job_id);

// One pass over a logs document. With `json`, the whole document as one line
// of compact key-ordered JSON (`shown_lines` is not touched). Otherwise, for
// each job: a header, then either the not-available notice or the tail lines
// not shown by an earlier pass (with a notice when lines were skipped), then
// the truncation notice; `shown_lines` is updated. Names and lines are
// stripped of control characters. Content never fails; the only failure is a
// document the JSON writer refuses, and then nothing is written.
Result<void> render_logs(const nlohmann::json& document, bool json, ShownLines& shown_lines,
                         std::ostream& out);

}  // namespace vask::logs
