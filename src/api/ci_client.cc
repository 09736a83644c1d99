#include "api/ci_client.h"

#include <stdexcept>

namespace vask::api {
namespace {

constexpr std::chrono::seconds kDefaultLimit{60};
const char kConnectFailed[] = "CIサービスへの接続に失敗しました";
const char kUnavailable[] = "CIサービスを利用できません。権限と更新状況を確認してください";
const char kNoJson[] = "CIサービスからJSONを取得できませんでした";
const char kBadVersion[] = "CI APIのバージョンが未対応です。vask update を実行してください";

// A header value may not carry control characters other than TAB; such a
// token can never be sent, so the request is refused before it leaves.
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Result<std::string> read_all(BodyReader& body) {
  std::string data;
  char buffer[65536];
  for (;;) {
    auto got = body.read(buffer, sizeof buffer);
    if (!got) return got.error();
    if (*got == 0) return data;
    data.append(buffer, *got);
  }
}

// Copying, comparing and writing a JSON value recurse once per level of
// nesting, so a document nested a few hundred thousand levels deep (a couple
// of megabytes from the service) would exhaust the stack in the status and
// watch commands. Real documents are a handful of levels deep.
constexpr int kMaxJsonDepth = 512;

Result<nlohmann::json> parse_json(const std::string& text) {
  bool too_deep = false;
  const auto depth_check = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      too_deep = true;
      throw std::length_error("JSON nested too deeply");
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text, depth_check);
  } catch (const nlohmann::json::exception& e) {
    return CiError{e.what(), {}};
  } catch (const std::length_error&) {
    if (!too_deep) throw;
    return CiError{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", {}};
  }
}

std::string error_body_message(const Result<nlohmann::json>& body) {
  if (!body) return kUnavailable;
  const auto& doc = *body;
  if (!doc.is_object()) return kUnavailable;
  auto error = doc.find("error");
  if (error == doc.end() || !error->is_object()) return kUnavailable;
  auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return kUnavailable;
  return message->get<std::string>();
}

bool envelope_ok(const nlohmann::json& doc) {
  if (!doc.is_object()) return false;
  auto version = doc.find("schema_version");
  if (version == doc.end()) return false;
  if (version->is_number_unsigned()) return version->get<std::uint64_t>() == 1;
  if (version->is_number_integer()) return version->get<std::int64_t>() == 1;
  return false;
}

}  // namespace

CiClient::CiClient(std::string token, platform::Url base, std::unique_ptr<HttpTransport> transport)
    : token_(std::move(token)), base_(std::move(base)), http_(std::move(transport)) {}

Result<CiClient> CiClient::create(std::string token, std::string_view api_base_url,
                                  std::unique_ptr<HttpTransport> transport) {
  auto base = platform::parse_url(api_base_url);
  if (!base) return base.error();
  return CiClient(std::move(token), std::move(base).value(), std::move(transport));
}

Result<std::string> CiClient::api_url(std::string_view path, const QueryPairs& pairs) const {
  auto url = platform::parse_url(path, &base_);
  if (!url) return url.error();
  std::string query = url->query.value_or("");
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += platform::form_urlencode(name);
    query += '=';
    query += platform::form_urlencode(value);
  }
  url->query = std::move(query);
  return url->href();
}

Result<nlohmann::json> CiClient::get_json(std::string_view path, const QueryPairs& pairs) {
  auto url = api_url(path, pairs);
  if (!url) return url.error();
  if (!valid_header_value(token_)) {
    return CiError{kConnectFailed, "the token is not a valid header value"};
  }
  HttpRequest request{*url, "Bearer " + token_, kDefaultLimit, false};
  auto response = http_->get(request);
  if (!response) return CiError{kConnectFailed, response.error().message};

  auto body = read_all(*response->body);
  if (response->status < 200 || response->status > 299) {
    Result<nlohmann::json> parsed = body ? parse_json(*body) : Result<nlohmann::json>(body.error());
    return CiError{"HTTP " + std::to_string(response->status) + ": " + error_body_message(parsed), {}};
  }
  if (!body) return CiError{kNoJson, body.error().message};
  auto doc = parse_json(*body);
  if (!doc) return CiError{kNoJson, doc.error().message};
  if (!envelope_ok(*doc)) return CiError{kBadVersion, {}};
  return doc;
}

Result<HttpResponse> CiClient::get_stream(const std::string& url, std::chrono::seconds limit) {
  if (!valid_header_value(token_)) {
    return CiError{"invalid character in the Authorization header value", {}};
  }
  return http_->get(HttpRequest{url, "Bearer " + token_, limit, true});
}

}  // namespace vask::api
