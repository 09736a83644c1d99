#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/ci_error.h"

namespace vask::cli {

// Whether failures are reported as JSON: some process argument, the program
// path included, is exactly "--json". Independent of what was parsed, so
// --repo=--json does not count.
bool json_error_mode(const std::vector<std::string>& args);

// Reports a failure after the parse and returns the exit status 1. Text mode:
// the bare message and "\n" on `err`. JSON mode: the error document
// {"error":{"code":"ci_request_failed","message":...},"schema_version":1}
// and "\n" on `out`, nothing on `err`. The cause is never shown.
int report_failure(const CiError& error, bool json_mode, std::ostream& out, std::ostream& err);

}  // namespace vask::cli
