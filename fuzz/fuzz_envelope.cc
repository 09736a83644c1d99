// The client's answer checks: the first byte picks the status, the second
// how many bytes each body read returns, the rest is the body. A 2xx answer
// gives the whole object with "schema_version" 1 or one of the fixed texts; any
// other status gives "HTTP <code>: " and the error body's message (or the
// fixed text when there is none); exactly one request went
// out, to the status URL with the bearer token.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "api/ci_client.h"
#include "api/json_body.h"
#include "fuzz_support.h"

using vask::fuzz::require;

namespace {

int nesting(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& member : value) deepest = std::max(deepest, nesting(member));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const long kStatuses[] = {200, 201, 204, 299, 404, 500, 302, 401, 199, 300};
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::size_t chunk = 1 + data[1] * 31;
  std::string body(vask::fuzz::as_text(data + 2, size - 2));

  auto transport = std::make_unique<vask::fuzz::ScriptedTransport>(status, body, chunk);
  auto* seen = transport.get();
  auto client = vask::api::CiClient::create(
      "tok", "https://forge.example/user/settings/actions/runners/vask-ci/api/ci/", std::move(transport));
  require(client.ok(), "the client is built");
  auto result = client->get_json("status", {{"repo", "o/r"}});

  require(seen->requests().size() == 1, "one request");
  require(seen->requests()[0].url ==
              "https://forge.example/user/settings/actions/runners/vask-ci/api/ci/status?repo=o%2Fr",
          "the request goes to the status URL");
  require(seen->requests()[0].authorization == "Bearer tok", "the request carries the bearer token");

  if (status >= 200 && status <= 299) {
    if (result) {
      const auto& doc = *result;
      require(doc.is_object(), "an accepted document is an object");
      const auto version = doc.find("schema_version");
      require(version != doc.end() && version->is_number_integer() && *version == 1,
              "an accepted document has the integer schema_version 1");
      auto reparsed = vask::fuzz::parse_json(body);
      require(reparsed && *reparsed == doc, "the whole document is returned");
    } else {
      const std::string& m = result.error().message;
      require(m == "CIサービスからJSONを取得できませんでした" ||
                  m == "CI APIのバージョンが未対応です。vask update を実行してください",
              "a refused 2xx answer carries a fixed text");
    }
  } else {
    require(!result.ok(), "a status outside 2xx fails");
    // The error body's "error"."message" string as received (empty included),
    // or the fixed text when the body has none.
    std::string expected = "CIサービスを利用できません。権限と更新状況を確認してください";
    auto parsed = vask::fuzz::parse_json(body);
    if (parsed && nesting(*parsed) > vask::api::kMaxJsonDepth) parsed.reset();  // the client refuses it whole
    if (parsed && parsed->is_object()) {
      auto error = parsed->find("error");
      if (error != parsed->end() && error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && message->is_string()) expected = message->get<std::string>();
      }
    }
    require(result.error().message == "HTTP " + std::to_string(status) + ": " + expected,
            "a status outside 2xx fails with HTTP <code>: and the error body's message or the fixed text");
  }
  return 0;
}
