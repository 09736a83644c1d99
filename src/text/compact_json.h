#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "base/ci_error.h"

namespace vask::text {

// Why a document could not be written: one of its strings is not UTF-8.
inline constexpr char kNotUtf8Text[] = "UTF-8ではない文字列はJSONに書けません";

// Compact JSON text: no whitespace, members in key (byte) order, only the
// quotation mark, reverse solidus and U+0000-U+001F escaped (short escapes
// for \b \t \n \f \r, lower-case \u00xx otherwise), floating-point numbers
// in the shortest form that reads back and always recognisable as such.
// Fails with kNotUtf8Text when a string is not valid UTF-8.
Result<std::string> compact_json(const nlohmann::json& value);

// The same text written to `out` as it is produced, without a newline, so a
// large document is never held twice. When a string is not valid UTF-8
// nothing is written.
Result<void> write_compact_json(const nlohmann::json& value, std::ostream& out);

// The same text for a single value shown inside a text line (an id, a
// number). Values read from the service are valid UTF-8; anything else is
// replaced by U+FFFD rather than failing the line.
std::string compact_json_value(const nlohmann::json& value);

}  // namespace vask::text
