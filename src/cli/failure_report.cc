#include "cli/failure_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/compact_json.h"

namespace vask::cli {

bool json_error_mode(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--json"; });
}

int report_failure(const CiError& error, bool json_mode, std::ostream& out, std::ostream& err) {
  if (!json_mode) {
    err << error.message << '\n';
    err.flush();
    return 1;
  }
  const nlohmann::json document = {
      {"error", {{"code", "ci_request_failed"}, {"message", error.message}}},
      {"schema_version", 1},
  };
  Result<std::string> text = text::compact_json(document);
  // A message passed through from the system may not be valid UTF-8; the
  // report is still written, with the bad bytes replaced.
  out << (text ? *text : text::compact_json_value(document)) << '\n';
  out.flush();
  return 1;
}

}  // namespace vask::cli
