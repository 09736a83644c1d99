#pragma once

#include <nlohmann/json.hpp>

#include "api/http_transport.h"
#include "base/ci_error.h"

namespace vask::api {

// Deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxJsonDepth = 512;

// Parses the body as one JSON document while it is read, so that only one
// chunk of the body is held besides the document being built. A document
// that parses is read to the end of the body (trailing whitespace only), so
// the connection can carry the next request. Fails with the parser's
// description of why the body is not one document, or with the HTTP client's
// when the body could not be read to its end, whatever the parser made of
// the part that came.
Result<nlohmann::json> parse_json_body(BodyReader& body);

}  // namespace vask::api
