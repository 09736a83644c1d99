#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

// Reading a run's status document: every member is optional and looked up by
// name; a missing or mistyped member falls back, it never fails.
namespace vask::status {

// The Japanese label of a run or job phase. Only the exact phase names map;
// anything else (other case, surrounding spaces, "running") is "実行中".
std::string_view phase_label(std::string_view phase);

// The label of the "phase" member of `object`; "実行中" when `object` is not
// an object or the member is absent or not a string.
std::string_view phase_label_of(const nlohmann::json& object);

// True when `document` is an object whose "status" is exactly one of
// "success", "failure", "cancelled", "skipped". "phase" is never consulted.
bool is_finished(const nlohmann::json& document);

}  // namespace vask::status
