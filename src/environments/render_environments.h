#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

namespace vask::environments {

// Writes the environments of an environment document as indented text: per
// environment its label and readiness, the reason, and the tool inventory
// when it is current. Members of unexpected types fall back to empty texts,
// "利用不可" or null; nothing else is written (no heading, no blank lines).
void render_environments(const nlohmann::json& document, std::ostream& out);

}  // namespace vask::environments
