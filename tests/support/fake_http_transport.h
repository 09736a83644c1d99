#pragma once

#include <deque>
#include <string>
#include <vector>

#include "api/http_transport.h"

namespace vask::testing {

// One scripted answer: either a failure of the transport itself, or a
// response whose body is served in chunks (and may fail after them).
struct ScriptedResponse {
  std::string url;  // the request expected, compared exactly
  long status = 200;
  std::vector<api::HttpHeader> headers;
  std::string body;
  std::size_t chunk = 65536;               // largest piece one read returns
  std::optional<std::string> send_error;  // fail get() with this description
  std::optional<std::string> body_error;  // fail the read after the body
};

// Scripts answers in order. An unexpected request fails the test loudly;
// check `unused()` at the end to catch answers that were never asked for.
class FakeHttpTransport final : public api::HttpTransport {
 public:
  explicit FakeHttpTransport(std::deque<ScriptedResponse> script = {}) : script_(std::move(script)) {}

  void add(ScriptedResponse response) { script_.push_back(std::move(response)); }
  Result<api::HttpResponse> get(const api::HttpRequest& request) override;

  const std::vector<api::HttpRequest>& requests() const { return requests_; }
  // URLs of the scripted answers that were never requested.
  std::vector<std::string> unused() const;

 private:
  std::deque<ScriptedResponse> script_;
  std::vector<api::HttpRequest> requests_;
};

// A 200 answer with a JSON body.
ScriptedResponse json_response(std::string url, std::string body, long status = 200);

}  // namespace vask::testing
