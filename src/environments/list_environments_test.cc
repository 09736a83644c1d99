/*
 * Runs the environments command against scripted HTTP answers and compares the exact bytes it
 * writes. One helper builds a fresh harness for each answer and hands back the result, both
 * streams and the request record; a second adds the expectations common to successful text output.
 * The cases cover layout, badly typed members, control characters, JSON mode, the request itself
 * and failures.
 */
#include "environments/list_environments.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"

namespace vask::environments {
namespace {

const std::string kUrl = std::string(testing::kTestApiBase) + "environments?";

// Copies of what a test inspects, since the harness they come from is destroyed when the helper
// returns.
struct Outcome {
  Result<void> result;
  std::string out;
  std::string err;
  std::vector<api::HttpRequest> requests;
  std::vector<std::string> unused;
};

Outcome run(testing::ScriptedResponse response, bool json = false) {
  testing::CommandHarness h({std::move(response)});
  command::CommandEnv env = h.env();
  Result<void> result = list_environments(cli::Environments{json}, env);
  return {result, h.out.str(), h.err.str(), h.fake->requests(), h.fake->unused()};
}

// Text output of a successful listing of `body`; sends exactly one request.
std::string text_of(const std::string& body) {
  Outcome o = run(testing::json_response(kUrl, body));
  // The streamed message is evaluated only when the expectation fails, so `error()` is not called
  // on a success.
  EXPECT_TRUE(o.result.ok()) << o.result.error().message;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.requests.size(), 1u);
  return o.out;
}

// Tools are sorted by byte value, so `Git` precedes `cmake` and `node`. The second entry has an
// inventory, but `inventory_current` is false, so the notice replaces its CPU, memory and `go`.
// The third lacks both members and gets the same notice. A missing `busy` counts as not busy.
TEST(ListEnvironments, RendersEachEnvironmentWithReasonAndCurrentInventory) {
  const std::string body = R"({"schema_version":1,"environments":[
    {"label":"windows-2022","ready":true,"busy":true,"reason":"ジョブを実行中です",
     "inventory_current":true,
     "inventory":{"cpu_cores":8,"memory_mib":16384,
                  "tools":{"node":"20.11.0","cmake":"3.28.1","Git":"2.43.0"}}},
    {"label":"linux-arm","ready":true,"reason":"待機中","inventory_current":false,
     "inventory":{"cpu_cores":4,"memory_mib":2048,"tools":{"go":"1.22"}}},
    {"label":"mac","ready":false,"busy":false,"reason":"オフライン"}
  ]})";
  EXPECT_EQ(text_of(body),
            "windows-2022: 利用可能（実行中）\n"
            "  ジョブを実行中です\n"
            "  CPU: 8 / メモリー: 16384 MiB\n"
            "  Git: 2.43.0\n"
            "  cmake: 3.28.1\n"
            "  node: 20.11.0\n"
            "linux-arm: 利用可能\n"
            "  待機中\n"
            "  ツール情報は未報告、または検証期限切れです\n"
            "mac: 利用不可\n"
            "  オフライン\n"
            "  ツール情報は未報告、または検証期限切れです\n");
}

// A missing, empty or wrongly typed `environments` is a success with empty output. The third body
// holds one environment as an object, which is not treated as a list of one.
TEST(ListEnvironments, WritesNothingWithoutAnArrayOfEnvironments) {
  for (const char* body : {R"({"schema_version":1,"environments":[]})",
                           R"({"schema_version":1})",
                           R"({"schema_version":1,"environments":{"label":"x","ready":true}})",
                           R"({"schema_version":1,"environments":"x"})"}) {
    EXPECT_EQ(text_of(body), "") << body;
  }
}

// Strings and numbers do not count as true: `ready` given as "true" or 1 reads as not ready. A
// label or reason that is not a string becomes empty text, which leaves a bare colon or a line of
// two spaces.
TEST(ListEnvironments, MembersOfUnexpectedTypesFallBack) {
  struct Case {
    const char* environment;
    const char* expected;
  };
  const char* kStale = "  ツール情報は未報告、または検証期限切れです\n";
  const Case cases[] = {
      {R"({"label":"a","ready":false,"busy":true})", "a: 利用不可（実行中）\n  \n"},
      {R"({"label":"a","ready":"true","busy":"true","reason":7})", "a: 利用不可\n  \n"},
      {R"({"label":5,"ready":1})", ": 利用不可\n  \n"},
      // A non-object element reads as one with every member missing.
      {R"("windows")", ": 利用不可\n  \n"},
      {R"({"label":"a","inventory_current":"true","inventory":{"cpu_cores":2}})", "a: 利用不可\n  \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(std::string(R"({"schema_version":1,"environments":[)") + c.environment + "]}"),
              std::string(c.expected) + kStale)
        << c.environment;
  }
}

// Values keep their JSON form: a string stays quoted, 2048.0 keeps its fraction, and an object is
// printed with sorted keys. An inventory of the wrong type gives nulls and a `tools` array gives
// no lines, but a tool whose value is not a string still gets a line with empty text.
TEST(ListEnvironments, ResourcesLineShowsCompactJsonOfWhateverWasReported) {
  struct Case {
    const char* inventory;  // the member as written, or empty for none
    const char* expected;
  };
  const Case cases[] = {
      {"", "  CPU: null / メモリー: null MiB\n"},
      {R"(,"inventory":[8,1024])", "  CPU: null / メモリー: null MiB\n"},
      {R"(,"inventory":{"cpu_cores":"8 cores","memory_mib":1536.5})",
       "  CPU: \"8 cores\" / メモリー: 1536.5 MiB\n"},
      {R"(,"inventory":{"cpu_cores":-1,"memory_mib":2048.0,"tools":["node"]})",
       "  CPU: -1 / メモリー: 2048.0 MiB\n"},
      {R"(,"inventory":{"cpu_cores":{"b":1,"a":[true]},"memory_mib":null,"tools":{"bad":3,"none":null,"ok":"1"}})",
       "  CPU: {\"a\":[true],\"b\":1} / メモリー: null MiB\n  bad: \n  none: \n  ok: 1\n"},
  };
  for (const auto& c : cases) {
    // The inserted member brings its own leading comma, so an empty one still leaves valid JSON.
    const std::string body = std::string(R"({"schema_version":1,"environments":[)") +
                             R"({"label":"e","ready":true,"inventory_current":true)" + c.inventory + "}]}";
    EXPECT_EQ(text_of(body), std::string("e: 利用可能\n  \n") + c.expected) << c.inventory;
  }
}

TEST(ListEnvironments, FiltersControlCharactersOnlyInReasonAndToolTexts) {
  // LF, ESC and the C1 character U+0085 are removed from the reason and the
  // tool text; TAB stays. Label and tool name are written as received.
  const std::string body =
      R"({"schema_version":1,"environments":[{"label":"l\n\u001b[31mx\u0085","ready":true,)"
      R"("reason":"r\n\u001b[2Je\u0085\tz","inventory_current":true,)"
      R"("inventory":{"tools":{"t\u001b[1m\n":"v\u001b]0;t\u0007\n1\u0085"}}}]})";
  // Only the control characters go, not the sequence they begin: `v`, ESC, `]0;t`, BEL, LF, `1`,
  // U+0085 becomes `v]0;t1`. In the label, U+0085 survives as its UTF-8 bytes C2 85.
  EXPECT_EQ(text_of(body),
            "l\n\x1b[31mx\xC2\x85: 利用可能\n"
            "  r[2Je\tz\n"
            "  CPU: null / メモリー: null MiB\n"
            "  t\x1b[1m\n: v]0;t1\n");
}

// The document is parsed and written again, so spacing disappears, keys are sorted at each level
// and 1.50 becomes 1.5. The control character stays escaped, while Japanese text is written as it
// is.
TEST(ListEnvironments, JsonModeWritesTheWholeDocumentOnOneLineInKeyOrder) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"schema_version":1, "extra": {"z":1,"a":"\u0007"},
           "environments":[{"ready":true,"label":"日本","inventory":{"memory_mib":1.50}}]})",
       "{\"environments\":[{\"inventory\":{\"memory_mib\":1.5},\"label\":\"日本\",\"ready\":true}],"
       "\"extra\":{\"a\":\"\\u0007\",\"z\":1},\"schema_version\":1}\n"},
      {R"({ "schema_version" : 1 })", "{\"schema_version\":1}\n"},
  };
  for (const auto& c : cases) {
    Outcome o = run(testing::json_response(kUrl, c.body), true);
    ASSERT_TRUE(o.result.ok()) << o.result.error().message;
    EXPECT_EQ(o.out, c.expected);
    EXPECT_EQ(o.err, "");
  }
}

TEST(ListEnvironments, SendsOneAuthenticatedRequestToTheBareEnvironmentsUrl) {
  Outcome o = run(testing::json_response(kUrl, R"({"schema_version":1})"));
  ASSERT_TRUE(o.result.ok());
  ASSERT_EQ(o.requests.size(), 1u);
  EXPECT_EQ(testing::sent(o.requests[0]), testing::json_request(kUrl));
  EXPECT_TRUE(o.unused.empty());
}

// Both failures come from the fetch, before the output mode matters. The 403 passes on the
// service's own message after the status; the second answer has no HTTP error but carries schema
// version 2, which is rejected.
TEST(ListEnvironments, RequestFailurePrintsNothingInEitherMode) {
  for (bool json : {false, true}) {
    Outcome o = run(testing::json_response(kUrl, R"({"error":{"message":"no access"}})", 403), json);
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error().message, "HTTP 403: no access");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");

    o = run(testing::json_response(kUrl, R"({"schema_version":2,"environments":[{"label":"a"}]})"), json);
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error().message, "CI APIのバージョンが未対応です。vask update を実行してください");
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace vask::environments
