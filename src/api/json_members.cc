/*
 * Checks the JSON type before each access, so a mismatch gives null, nullptr or nullopt instead of
 * an exception.
 */
#include "api/json_members.h"

namespace vask::api {

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  // Static, so the reference handed back for a missing member outlives the call.
  static const nlohmann::json kAbsent;
  if (!object.is_object()) return kAbsent;
  const auto it = object.find(key);
  return it == object.end() ? kAbsent : *it;
}

const std::string* string_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = member(object, key);
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Covers integers stored as signed, such as a json built from the int 7; a parsed 7 is stored
  // unsigned.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace vask::api
