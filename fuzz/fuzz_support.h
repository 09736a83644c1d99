#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_transport.h"

namespace vask::fuzz {

// Ends the process with `property` on standard error when `condition` fails,
// so libFuzzer keeps the input that broke it.
void require(bool condition, const char* property);

// The bytes as text.
std::string_view as_text(const std::uint8_t* data, std::size_t size);

// The offset of the first C0 control other than TAB and line feed, DEL, or C1
// control (U+0080-U+009F, encoded C2 80 .. C2 9F) in `text`; npos when none.
std::size_t find_control_char(std::string_view text);

// The bytes parsed the way the client parses a body; nullopt when not JSON.
std::optional<nlohmann::json> parse_json(std::string_view text);

// Replaces the string member `key` of `object` (when both are there) with a
// plain text: for members the product writes as received, so a property about
// filtered members is not tripped by them.
void neutralise(nlohmann::json& object, const char* key);

// Replaces the member `key` of `object` with 0 when its compact JSON text
// holds a C1 control: for members printed as compact JSON values, whose text
// escapes only U+0000-U+001F.
void neutralise_json_value(nlohmann::json& object, const char* key);

// Answers every request with one status and body, served `chunk` bytes at a
// time, and records the requests.
class ScriptedTransport final : public api::HttpTransport {
 public:
  ScriptedTransport(long status, std::string body, std::size_t chunk)
      : status_(status), body_(std::move(body)), chunk_(chunk == 0 ? 1 : chunk) {}
  Result<api::HttpResponse> get(const api::HttpRequest& request) override;
  const std::vector<api::HttpRequest>& requests() const { return requests_; }

 private:
  long status_;
  std::string body_;
  std::size_t chunk_;
  std::vector<api::HttpRequest> requests_;
};

}  // namespace vask::fuzz
