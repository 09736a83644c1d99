#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ci_error.h"

namespace vask::api {

struct HttpHeader {
  std::string name;  // as received
  std::string value;
};

// The body of a response, read in order. Reading blocks until at least one
// byte, the end of the body, a failure or the request's time limit.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Reads up to `capacity` bytes into `buffer`; 0 means the body has ended.
  // A failure carries the HTTP client's own description.
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;
  std::unique_ptr<BodyReader> body;

  // Value of the first header with this name (ASCII case-insensitive).
  const std::string* header(std::string_view name) const;

  // Whether the status says the request succeeded: 200 to 299.
  bool succeeded() const { return status >= 200 && status <= 299; }
};

struct HttpRequest {
  std::string url;                   // absolute
  // The whole header value, "Bearer <token>", sent as it is: the client has
  // checked that it holds no control character but TAB.
  std::string authorization;
  std::chrono::seconds limit{60};
  // false: `limit` for the response head, then a fresh `limit` for the body.
  // true: `limit` covers the whole exchange, head and body.
  bool limit_covers_exchange = false;
};

// One GET at a time over a kept-alive connection. The body of a response
// must be dropped before the next request is sent.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends the request and waits for the response head. A failure carries the
  // HTTP client's own description.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

}  // namespace vask::api
