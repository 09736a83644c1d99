#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "api/http_transport.h"
#include "platform/ci_error.h"

namespace vask::api {

// Deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxJsonDepth = 512;

struct ParsedJsonBody {
  // The document, or the parser's description of why the body is not one.
  Result<nlohmann::json> document;
  // Set when the body could not be read to its end; `document` then holds a
  // failure too.
  std::optional<CiError> read_failure;
};

// Parses the body as one JSON document while it is read, so that only one
// chunk of the body is held besides the document being built. A document
// that parses is read to the end of the body (trailing whitespace only), so
// the connection can carry the next request.
ParsedJsonBody parse_json_body(BodyReader& body);

}  // namespace vask::api
