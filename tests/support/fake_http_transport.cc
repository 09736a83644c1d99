#include "support/fake_http_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vask::testing {
namespace {

class StringBody final : public api::BodyReader {
 public:
  StringBody(std::string data, std::size_t chunk, std::optional<std::string> error)
      : data_(std::move(data)), chunk_(chunk), error_(std::move(error)) {}

  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (offset_ == data_.size()) {
      if (error_) return CiError{*error_, {}};
      return std::size_t{0};
    }
    const std::size_t n = std::min({capacity, chunk_, data_.size() - offset_});
    std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t chunk_;
  std::optional<std::string> error_;
  std::size_t offset_ = 0;
};

}  // namespace

Result<api::HttpResponse> FakeHttpTransport::get(const api::HttpRequest& request) {
  requests_.push_back(request);
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected request: " << request.url;
    return CiError{"unexpected request in test", {}};
  }
  ScriptedResponse next = std::move(script_.front());
  script_.pop_front();
  EXPECT_EQ(next.url, request.url) << "requests arrived in another order than scripted";
  if (next.send_error) return CiError{*next.send_error, {}};
  api::HttpResponse response;
  response.status = next.status;
  response.headers = std::move(next.headers);
  response.body = std::make_unique<StringBody>(std::move(next.body), next.chunk, std::move(next.body_error));
  return response;
}

std::vector<std::string> FakeHttpTransport::unused() const {
  std::vector<std::string> urls;
  for (const auto& s : script_) urls.push_back(s.url);
  return urls;
}

ScriptedResponse json_response(std::string url, std::string body, long status) {
  ScriptedResponse r;
  r.url = std::move(url);
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

}  // namespace vask::testing
