#include "api/curl_transport.h"

namespace vask::api {

// Placeholder until the libcurl transport is built.
Result<std::unique_ptr<HttpTransport>> make_curl_transport(std::string_view) {
  return CiError{"HTTP client not available yet", {}};
}

}  // namespace vask::api
