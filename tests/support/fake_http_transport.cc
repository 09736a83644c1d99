/*
 * Serves scripted answers to HTTP requests without a network. get records each request, takes the
 * front answer off the script and turns it into either an error or a response whose body reader
 * hands out the data in pieces. The script shrinks with each get, so what is left in it at the end
 * is what unused reports.
 */
#include "support/fake_http_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vask::testing {
namespace {

// Serves a stored string. Ten bytes with a chunk of 4 and a large buffer come out as 4, 4 and 2;
// the read after that returns the error if there is one, else 0 for the end. A chunk of 0 would
// look like the end at once.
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

// Serves a body of a given size without holding it in memory, so a test can use very large ones.
// Each byte is computed from its offset in the whole body, so chunk borders do not shift the
// content.
class GeneratedBody final : public api::BodyReader {
 public:
  GeneratedBody(std::uint64_t size, std::size_t chunk, std::optional<std::string> error)
      : size_(size), chunk_(chunk), error_(std::move(error)) {}

  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (offset_ == size_) {
      if (error_) return CiError{*error_, {}};
      return std::size_t{0};
    }
    // The minimum is taken in 64 bits and narrowed afterwards, since the remainder may not fit a
    // 32-bit size_t.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(capacity, chunk_), size_ - offset_));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = generated_byte(offset_ + i);
    offset_ += n;
    return n;
  }

 private:
  std::uint64_t size_;
  std::size_t chunk_;
  std::optional<std::string> error_;
  std::uint64_t offset_ = 0;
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
  // A mismatch fails the test but does not stop it: the answer is already off the script and is
  // still given.
  EXPECT_EQ(next.url, request.url) << "requests arrived in another order than scripted";
  if (next.send_error) return CiError{*next.send_error, {}};
  api::HttpResponse response;
  response.status = next.status;
  response.headers = std::move(next.headers);
  if (next.generated_size) {
    response.body = std::make_unique<GeneratedBody>(*next.generated_size, next.chunk, std::move(next.body_error));
  } else {
    response.body = std::make_unique<StringBody>(std::move(next.body), next.chunk, std::move(next.body_error));
  }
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
