#pragma once

#include <memory>
#include <string_view>

#include "api/http_transport.h"
#include "base/ci_error.h"

namespace vask::api {

// The real transport over libcurl: HTTPS over HTTP/1.1, certificates checked
// against `root_certs_pem` only, no redirects, 10 s to connect, proxies from
// the standard environment variables. Fails with libcurl's description when
// it cannot be set up. One connection pool for the transport's life; every
// response (and its body) must be dropped before the transport.
Result<std::unique_ptr<HttpTransport>> make_curl_transport(std::string_view root_certs_pem);

}  // namespace vask::api
