#include "text/compact_json.h"

namespace vask::text {

Result<std::string> compact_json(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return CiError{e.what(), {}};
  }
}

std::string compact_json_value(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vask::text
