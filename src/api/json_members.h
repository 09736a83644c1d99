#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The service's documents are held as generic JSON values and every member
// is optional: these look members up by name without ever throwing.
namespace vask::api {

// The member `key` of `object`, or an absent (null) value when `object` is
// not an object or has no such member: an element that is not an object
// reads as an object without members.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// The string member `key` of `object`, or nullptr when `object` is not an
// object or the member is absent or not a string.
const std::string* string_member(const nlohmann::json& object, std::string_view key);

// `value` when it is a JSON integer from 0 to 2^64-1; negative numbers,
// fractions and exponent forms (which read as floating point) are not.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

}  // namespace vask::api
