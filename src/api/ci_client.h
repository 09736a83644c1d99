#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/http_transport.h"
#include "base/ci_error.h"
#include "url/url.h"

namespace vask::api {

// Ordered (name, value) pairs; they go out in this order.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The time limit of a streamed transfer (a whole log, an artifact file),
// head and body together, in place of the usual limit of a request.
inline constexpr std::chrono::seconds kTransferLimit{1800};

// Every exchange with the CI service: the token, the parsed API base and the
// one transport kept for the whole run.
class CiClient {
 public:
  // Fails with the URL parser's description when the base does not parse.
  static Result<CiClient> create(std::string token, std::string_view api_base_url,
                                 std::unique_ptr<HttpTransport> transport);

  // The base resolved with `path`, then "?" and the form-encoded pairs.
  Result<std::string> api_url(std::string_view path, const QueryPairs& pairs) const;

  // GET of api_url(path, pairs), checked: 2xx, JSON, "schema_version" 1.
  Result<nlohmann::json> get_json(std::string_view path, const QueryPairs& pairs);

  // Plain authenticated GET of an absolute URL with kTransferLimit for the
  // whole exchange; status, headers and body are not looked at.
  Result<HttpResponse> get_stream(const std::string& url);

  const url::Url& api_base() const { return base_; }

 private:
  CiClient(std::string token, url::Url base, std::unique_ptr<HttpTransport> transport);
  // "Bearer " and the token, or a failure when the token cannot be sent as a
  // header value.
  Result<std::string> authorization_value() const;

  std::string token_;
  url::Url base_;
  std::unique_ptr<HttpTransport> http_;
};

}  // namespace vask::api
