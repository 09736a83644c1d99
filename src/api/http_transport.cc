/*
 * Scans headers in received order; the returned pointer is into `headers`, null when none match.
 */
#include "api/http_transport.h"

#include "base/utf8.h"

namespace vask::api {

const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (base::ascii_iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

}  // namespace vask::api
