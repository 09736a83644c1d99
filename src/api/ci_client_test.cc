/*
 * Tests CiClient's two kinds of request against a fake transport that plays scripted answers and
 * records what was sent. Most get_json tests build an answer with reply and pass it to answer,
 * which runs one status request and checks that exactly one went out. The tests then compare the
 * error's message, which is what get_json words itself, and its cause, which carries the lower
 * layer's description. Tests that inspect the request or use get_stream hold the harness
 * themselves.
 */
#include "api/ci_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_http_transport.h"
#include "support/scripted_client.h"

namespace vask::api {
namespace {

using namespace std::string_literals;

// The URL api_url must produce for get_status, with the slash of "o/r" escaped. The scripted
// answers are registered under it.
const std::string kStatusUrl = std::string(testing::kTestApiBase) + "status?repo=o%2Fr";
// The four texts are repeated here, not shared with the client, so a change of wording there fails
// these tests.
const char kConnectFailed[] = "CIサービスへの接続に失敗しました";
const char kUnavailable[] = "CIサービスを利用できません。権限と更新状況を確認してください";
const char kNoJson[] = "CIサービスからJSONを取得できませんでした";
const char kBadVersion[] = "CI APIのバージョンが未対応です。vask update を実行してください";

// A client over a fake transport; the fake stays reachable for inspection.
using Harness = testing::ScriptedClient;

// The empty list means no answers are scripted yet; a test adds its own through h.fake.
Harness make_client(std::string token = "tok") { return testing::make_scripted_client({}, testing::kTestApiBase, std::move(token)); }

Result<nlohmann::json> get_status(Harness& h) { return h.client.get_json("status", {{"repo", "o/r"}}); }

// get_json of one scripted answer; exactly that one request must be sent.
Result<nlohmann::json> answer(testing::ScriptedResponse response) {
  Harness h = make_client();
  h.fake->add(std::move(response));
  auto result = get_status(h);
  EXPECT_EQ(h.fake->requests().size(), 1u);
  // An answer left over would mean the client never asked for it.
  EXPECT_TRUE(h.fake->unused().empty());
  return result;
}

// Defaults to the status URL; a test for another address overwrites r.url afterwards.
testing::ScriptedResponse reply(long status, std::string body, std::vector<HttpHeader> headers = {}) {
  testing::ScriptedResponse r;
  r.url = kStatusUrl;
  r.status = status;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

TEST(CiClientGetJson, ErrorBodyMessageIsShownByteForByteWithTheStatus) {
  // Control characters, an escape sequence and a NUL reach the message as
  // decoded from the JSON text, unfiltered; the code is ignored.
  auto result = answer(reply(
      404, R"({"error":{"code":"not_found","message":"実行が見つかりません\u0000\u0001\u001b[31m\n\u0085"}})"));
  // Asserted, not expected: error() below has a meaning only when the result failed.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "HTTP 404: 実行が見つかりません\0\x01\x1b[31m\n\xC2\x85"s);

  // An empty message is a message too: the status line is all there is to show.
  auto empty = answer(reply(404, R"({"error":{"code":"nf","message":""}})"));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "HTTP 404: ");
}

TEST(CiClientGetJson, StatusOutsideSuccessWithoutAUsableMessageGivesTheFixedText) {
  struct Case {
    long status;
    std::string body;
    std::vector<HttpHeader> headers;
  };
  // 199 and 300 are the neighbours of the 2xx range. The JSON bodies each miss one condition of a
  // usable message: an error that is no object, a message that is no string or is absent, a wrong
  // outer shape, or text after the document.
  const Case cases[] = {
      {500, "<html><body>Internal Server Error</body></html>", {{"Content-Type", "text/html"}}},
      // A redirect is never followed: the one request is all that is sent.
      {302, "", {{"Location", "https://elsewhere.test/status"}}},
      {401, R"({"error":"unauthorized"})", {}},
      {403, R"({"error":{"code":"forbidden","message":403}})", {}},
      {403, R"({"error":{"code":"forbidden"}})", {}},
      {404, R"({"message":"not found"})", {}},
      {409, R"([{"error":{"message":"in an array"}}])", {}},
      {199, "", {}},
      {300, R"({"error":{"message":"x"}} trailing)", {}},
      // The parser would stop at a NUL byte and take what came before it.
      {404, "{\"error\":{\"message\":\"x\"}}\0junk"s, {}},
  };
  for (const auto& c : cases) {
    auto result = answer(reply(c.status, c.body, c.headers));
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error().message, "HTTP " + std::to_string(c.status) + ": " + kUnavailable) << c.body;
  }
}

TEST(CiClientGetJson, ErrorBodyCutShortIsTreatedAsNoBody) {
  // The text is a complete document with a usable message, so only the failed read can lead to the
  // fixed text.
  auto response = reply(502, R"({"error":{"message":"partial"}})");
  response.body_error = "Transferred a partial file";
  auto result = answer(std::move(response));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "HTTP 502: "s + kUnavailable);
}

TEST(CiClientGetJson, ReturnsTheWholeDocumentWhenSchemaVersionIsOne) {
  const char* body = R"({"run":{"id":7,"status":"success"},"schema_version":1,"neg":-3,"f":1.5})";
  // 201 shows that success is the whole 2xx range and not just 200.
  auto result = answer(reply(201, body));
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Compares the whole document, so fields the client does not know, such as "neg" and "f", must
  // come through too.
  EXPECT_EQ(*result, nlohmann::json::parse(body));
  EXPECT_TRUE((*result)["schema_version"].is_number_integer());
}

TEST(CiClientGetJson, AnyOtherEnvelopeFailsWithTheVersionMessage) {
  // Each body is valid JSON, so the failure comes from the envelope check. The version has the
  // wrong type or value, is missing, or sits below the top level; the last bodies are not objects
  // at all.
  for (const char* body : {R"({"schema_version":1.0,"run":{}})", R"({"schema_version":2})",
                           R"({"schema_version":"1"})", R"({"schema_version":true})",
                           R"({"schema_version":-1})", R"({"schema_version":null})",
                           R"({"run":{"schema_version":1}})", R"([{"schema_version":1}])", "{}",
                           R"("schema_version")", "null", "1"}) {
    auto result = answer(reply(200, body));
    ASSERT_FALSE(result.ok()) << body;
    EXPECT_EQ(result.error().message, kBadVersion) << body;
  }
}

TEST(CiClientGetJson, SuccessWithoutReadableJsonFailsWithTheNoJsonMessage) {
  struct Case {
    long status;
    std::string body;
    std::optional<std::string> body_error;
  };
  // Every status here is 2xx, so the body alone decides. The cases are no text, a failed read,
  // text that is not JSON, a second document, a byte that is not UTF-8, and a NUL after a complete
  // document.
  const Case cases[] = {
      {204, "", {}},
      {200, "", {}},
      {200, R"({"schema_version":1,"run":)", "Transferred a partial file"},
      // A complete document followed by a failed read is still cut short.
      {200, R"({"schema_version":1})", "Operation timed out after 60000 milliseconds"},
      {200, "<html>ok</html>", {}},
      {200, R"({"schema_version":1} {"schema_version":1})", {}},
      {200, "{\"schema_version\":1,\"s\":\"\xFF\"}", {}},
      {200, "{\"schema_version\":1,\"status\":\"success\"}\0junk"s, {}},
      {200, "{\"schema_version\":1}\0"s, {}},
  };
  for (const auto& c : cases) {
    auto response = reply(c.status, c.body);
    // Set after reply, which has no parameter for it; an empty optional means the body reads to
    // its end.
    response.body_error = c.body_error;
    auto result = answer(std::move(response));
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error().message, kNoJson) << c.body;
    // The reader's or parser's own description travels as the cause.
    if (c.body_error) EXPECT_EQ(result.error().cause, *c.body_error);
    else EXPECT_FALSE(result.error().cause.empty()) << c.body;
  }
}

// Copying, comparing and writing JSON recurse per level: a deeply nested
// answer must be refused at the door, not crash the status or watch commands.
TEST(CiClientGetJson, RefusesDocumentsNestedDeeperThan512Levels) {
  // The outer object is a level of its own, so `levels` arrays make levels + 1 in all: 511 arrays
  // reach the limit of 512, and 512 arrays pass it by one.
  const auto nested = [](std::size_t levels) {
    return R"({"schema_version":1,"run_id":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  auto deepest_accepted = answer(reply(200, nested(511)));
  ASSERT_TRUE(deepest_accepted.ok()) << deepest_accepted.error().message;
  // 511 opening and 511 closing brackets are 1022 characters, so no level was dropped.
  EXPECT_EQ((*deepest_accepted)["run_id"].dump().size(), 2 * 511u);

  // 512 is the first count over the limit; 300000 shows that the refusal itself does not depend on
  // the depth.
  for (std::size_t levels : {512u, 300000u}) {
    auto result = answer(reply(200, nested(levels)));
    ASSERT_FALSE(result.ok()) << levels;
    EXPECT_EQ(result.error().message, kNoJson);
    EXPECT_EQ(result.error().cause, "JSON nested deeper than 512 levels");
  }
  // An error body nested as deeply is no body at all.
  auto error = answer(reply(500, R"({"error":{"message":)" + std::string(300000, '[') + "}}"));
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().message, "HTTP 500: "s + kUnavailable);
}

TEST(CiClientGetJson, TransportFailureKeepsItsDescriptionOnlyAsTheCause) {
  testing::ScriptedResponse response;
  response.url = kStatusUrl;
  // The exchange fails before there is a response, so neither status nor body plays a part.
  response.send_error = "Could not resolve host: ci.vask.test";
  auto result = answer(std::move(response));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kConnectFailed);
  EXPECT_EQ(result.error().cause, "Could not resolve host: ci.vask.test");
}

TEST(CiClientGetJson, SendsTheBearerTokenWithTheSixtySecondPerPhaseLimit) {
  Harness h = make_client("a-token_01");
  // The answer has to pass the envelope check, or get_status would fail before the request is
  // compared.
  h.fake->add(testing::json_response(kStatusUrl, R"({"schema_version":1})"));
  ASSERT_TRUE(get_status(h).ok());
  ASSERT_EQ(h.fake->requests().size(), 1u);
  // Compares the recorded request as a whole with the one expected for this URL and token.
  EXPECT_EQ(testing::sent(h.fake->requests()[0]), testing::json_request(kStatusUrl, "a-token_01"));
}

TEST(CiClient, TokenThatCannotBeAHeaderValueIsNeverSent) {
  // The s suffix keeps the token that starts with NUL from becoming an empty string. The list
  // covers both ends of the refused range and the characters that could end a header line.
  for (const std::string& token : {"to\x01k"s, "tok\x7F"s, "tok\n"s, "\0tok"s, "t\rok"s}) {
    Harness h = make_client(token);
    auto result = get_status(h);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, kConnectFailed);
    // No answer is scripted, and the empty record shows that the token was refused before the
    // transport was called.
    EXPECT_TRUE(h.fake->requests().empty());

    // get_stream has no message of its own to put in front, so the same refusal appears here as
    // the message.
    auto stream = h.client.get_stream(kStatusUrl);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().message, "invalid character in the Authorization header value");
    EXPECT_TRUE(h.fake->requests().empty());
  }
}

TEST(CiClient, TabInTheTokenIsSentAsItIs) {
  // TAB is the one control character below 0x20 that a header value may carry.
  Harness h = make_client("to\tk");
  h.fake->add(testing::json_response(kStatusUrl, R"({"schema_version":1})"));
  ASSERT_TRUE(get_status(h).ok());
  ASSERT_EQ(h.fake->requests().size(), 1u);
  EXPECT_EQ(h.fake->requests()[0].authorization, "Bearer to\tk");
}

TEST(CiClientGetStream, PassesTheUrlUnchangedAndHandsBackTheUncheckedResponse) {
  // Percent escapes, an odd query and a fragment are not re-encoded or dropped.
  const std::string url = std::string(testing::kTestApiBase) + "files/a%20b/%E6%97%A5?x=1&y#f";
  Harness h = make_client();
  // A 404 with a body that is not JSON would fail in get_json; here both must come back untouched.
  auto scripted = reply(404, "not json at all", {{"X-Thing", "1"}});
  scripted.url = url;
  h.fake->add(std::move(scripted));
  auto response = h.client.get_stream(url);
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->status, 404);
  // Sent as "X-Thing" and asked for in lower case: the lookup ignores case.
  ASSERT_NE(response->header("x-thing"), nullptr);
  char buffer[64];
  // The body's 15 bytes fit the buffer, so one read is expected to return them all.
  auto got = response->body->read(buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "not json at all");

  ASSERT_EQ(h.fake->requests().size(), 1u);
  // The expected request is the transfer kind, unlike the json_request of the status tests.
  EXPECT_EQ(testing::sent(h.fake->requests()[0]), testing::transfer_request(url));
}

TEST(CiClientGetStream, TransportFailureIsTheClientsOwnDescription) {
  Harness h = make_client();
  testing::ScriptedResponse response;
  response.url = kStatusUrl;
  response.send_error = "SSL certificate problem: unable to get local issuer certificate";
  h.fake->add(std::move(response));
  auto result = h.client.get_stream(kStatusUrl);
  ASSERT_FALSE(result.ok());
  // The description is the message itself, where get_json would show its own text and keep this as
  // the cause.
  EXPECT_EQ(result.error().message, "SSL certificate problem: unable to get local issuer certificate");
}

}  // namespace
}  // namespace vask::api
