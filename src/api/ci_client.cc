/*
 * Builds the authenticated requests to the CI service and turns the answers into JSON or an error.
 * get_json resolves its path through api_url, sends the request and tests the answer in a fixed
 * order: status, readable JSON, envelope version. get_stream takes a finished URL and hands the
 * response back as it came. Both get their header from authorization_value, so a token that cannot
 * be sent stops them before the transport is called.
 */
#include "api/ci_client.h"

#include "api/json_body.h"

namespace vask::api {
namespace {

constexpr std::chrono::seconds kDefaultLimit{60};
const char kConnectFailed[] = "CIサービスへの接続に失敗しました";
const char kUnavailable[] = "CIサービスを利用できません。権限と更新状況を確認してください";
const char kNoJson[] = "CIサービスからJSONを取得できませんでした";
const char kBadVersion[] = "CI APIのバージョンが未対応です。vask update を実行してください";

// A header value may not carry control characters other than TAB. The
// credentials refuse only NUL, CR and LF, so a token may still hold one: it
// can never be sent, and the request is refused before it leaves. This is
// the one check of the token's characters on the way out: the transport
// sends the value it is given.
bool valid_header_value(std::string_view value) {
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and fall below
  // 0x20.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// Returns the string at error.message, even an empty one. A body that did not parse or has another
// shape gives the fixed text.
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

// The version must be an integer: 1.0, "1" and true are refused. The unsigned test comes first
// because is_number_integer also holds for unsigned numbers.
bool envelope_ok(const nlohmann::json& doc) {
  if (!doc.is_object()) return false;
  auto version = doc.find("schema_version");
  if (version == doc.end()) return false;
  if (version->is_number_unsigned()) return version->get<std::uint64_t>() == 1;
  if (version->is_number_integer()) return version->get<std::int64_t>() == 1;
  return false;
}

}  // namespace

CiClient::CiClient(std::string token, url::Url base, std::unique_ptr<HttpTransport> transport)
    : token_(std::move(token)), base_(std::move(base)), http_(std::move(transport)) {}

Result<CiClient> CiClient::create(std::string token, std::string_view api_base_url,
                                  std::unique_ptr<HttpTransport> transport) {
  auto base = url::parse_url(api_base_url);
  if (!base) return base.error();
  return CiClient(std::move(token), std::move(base).value(), std::move(transport));
}

Result<std::string> CiClient::authorization_value() const {
  if (!valid_header_value(token_)) return CiError{"invalid character in the Authorization header value", {}};
  return "Bearer " + token_;
}

Result<std::string> CiClient::api_url(std::string_view path, const QueryPairs& pairs) const {
  auto url = url::parse_url(path, &base_);
  if (!url) return url.error();
  // A query already in `path` is kept and the pairs follow it: "a?x=1" with y=2 gives "x=1&y=2".
  std::string query = url->query.value_or("");
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += url::form_urlencode(name);
    query += '=';
    query += url::form_urlencode(value);
  }
  // Assigned even when empty, so the URL ends in "?" when there are no pairs.
  url->query = std::move(query);
  return url->href();
}

Result<nlohmann::json> CiClient::get_json(std::string_view path, const QueryPairs& pairs) {
  auto url = api_url(path, pairs);
  if (!url) return url.error();
  auto authorization = authorization_value();
  if (!authorization) return CiError{kConnectFailed, authorization.error().message};
  HttpRequest request{*url, std::move(authorization).value(), kDefaultLimit, false};
  auto response = http_->get(request);
  if (!response) return CiError{kConnectFailed, response.error().message};

  // Parsed before the status is looked at, because a refusal may carry its message in the body.
  auto body = parse_json_body(*response->body);
  if (!response->succeeded()) {
    return CiError{"HTTP " + std::to_string(response->status) + ": " + error_body_message(body), {}};
  }
  if (!body) return CiError{kNoJson, body.error().message};
  if (!envelope_ok(*body)) return CiError{kBadVersion, {}};
  return body;
}

Result<HttpResponse> CiClient::get_stream(const std::string& url) {
  auto authorization = authorization_value();
  // Returned as it is, where get_json would put this text in the cause behind its own message.
  if (!authorization) return authorization.error();
  return http_->get(HttpRequest{url, std::move(authorization).value(), kTransferLimit, true});
}

}  // namespace vask::api
