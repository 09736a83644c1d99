/*
 * Gives the fuzz targets a check that aborts, text and JSON helpers, and a canned HTTP transport.
 * Each get() logs the request and hands out a fresh reader, which serves the body in pieces until
 * a read returns 0. The neutralising helpers edit a document in place, so they must run before it
 * is rendered.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vask::fuzz {
namespace {

class StringBody final : public api::BodyReader {
 public:
  StringBody(std::string body, std::size_t chunk) : body_(std::move(body)), chunk_(chunk) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    // The chunk must not be 0, or a read would return 0 before the body is used up;
    // ScriptedTransport's constructor raises 0 to 1.
    const std::size_t n = std::min({capacity, chunk_, body_.size() - offset_});
    std::memcpy(buffer, body_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string body_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

}  // namespace

void require(bool condition, const char* property) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::size_t find_control_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20 without
    // this cast.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return i;
    // C2 85 is reported at the C2, while C2 A9, a printable character, passes.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return i;
    }
  }
  return std::string_view::npos;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void neutralise(nlohmann::json& object, const char* key) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) *it = "as-received";
}

void neutralise_json_value(nlohmann::json& object, const char* key) {
  if (!object.is_object()) return;
  auto it = object.find(key);
  if (it == object.end()) return;
  // Non-ASCII stays unescaped so that C1 controls remain visible to the search; replace keeps
  // invalid UTF-8 from throwing.
  if (find_control_char(it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) !=
      std::string::npos) {
    *it = 0;
  }
}

Result<api::HttpResponse> ScriptedTransport::get(const api::HttpRequest& request) {
  requests_.push_back(request);
  api::HttpResponse response;
  response.status = status_;
  response.headers.push_back({"Content-Type", "application/json"});
  // The reader owns a copy of the body, so every response starts at offset 0.
  response.body = std::make_unique<StringBody>(body_, chunk_);
  return response;
}

}  // namespace vask::fuzz
