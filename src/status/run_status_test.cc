/*
 * Drives run_status from command-line words against scripted HTTP responses and a fake clock.
 * Harness::run parses the words, builds the environment and runs the command to its end; the tests
 * then read the recorded requests, output and sleeps. Each script holds one response per expected
 * fetch, in order, so a watching case must end with a finished status.
 */
#include "status/run_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/parsed_options.h"

namespace vask::status {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using testing::json_response;

constexpr const char* kBase = testing::kTestApiBase;
// The slash in the repository name is expected percent-encoded in the query.
const std::string kStatusUrl = std::string(kBase) + "status?repo=vask%2Fapp";

constexpr const char* kRunning = R"({"schema_version":1,"reference":"app","phase":"building","status":"running","run_id":5})";
// Must change together with kRunning: the name, phase label and id all come from that document.
constexpr const char* kRunningText = "app  ビルド中  (内部ID: 5)\n";

struct Harness : testing::CommandHarness {
  using CommandHarness::CommandHarness;
  // Runs `vask-ci status -r vask/app` followed by `words`; what they leave
  // out is the grammar's default.
  Result<void> run(std::vector<std::string> words) {
    // The command name has to come first, so the fixed words go in front of the case's own.
    words.insert(words.begin(), {"status", "-r", "vask/app"});
    // run_status takes the environment by non-const reference, so it needs a named object; calling
    // that object `env` would hide the inherited env() in its own initialiser.
    command::CommandEnv command_env = env();
    return run_status(testing::parsed_options<cli::Status>(words), command_env);
  }
};

TEST(RunStatus, SendsTheRunSelectionOnEveryFetch) {
  const std::string url = std::string(kBase) + "status?repo=vask%2Fapp&run_id=7";
  Harness h({json_response(url, kRunning), json_response(url, kRunning),
             json_response(url, R"({"schema_version":1,"status":"success"})")});
  EXPECT_TRUE(h.run({"--watch", "--run-id", "7"}).ok());
  ASSERT_EQ(h.fake->requests().size(), 3u);
  for (const auto& request : h.fake->requests()) EXPECT_EQ(request.url, url);
}

TEST(RunStatus, AFinishedRunEndsAtOnceWithSuccessWhateverItsResult) {
  for (const char* result : {"success", "failure", "cancelled", "skipped"}) {
    // The phase stays "failure" while the status varies, which shows that the label comes from the
    // phase and the end of the run from the status alone.
    const std::string doc = std::string(R"({"schema_version":1,"phase":"failure","status":")") + result + "\"}";
    Harness h({json_response(kStatusUrl, doc)});
    EXPECT_TRUE(h.run({"--watch"}).ok()) << result;
    EXPECT_EQ(h.out.str(), "CI  失敗  (内部ID: null)\n");
    // The finished check comes before the limit check and the sleep, so one fetch is enough.
    EXPECT_TRUE(h.clock.sleeps().empty());
  }
}

TEST(RunStatus, PrintsADocumentOnlyWhenItChanged) {
  // Same document three times (the third with its members in another order),
  // then a change in a member the text does not show, then the end.
  const char* reordered = R"({"run_id":5,"status":"running","phase":"building","reference":"app","schema_version":1})";
  // `updated` makes the documents differ although the text does not show it, so the same line is
  // printed a second time.
  const char* changed = R"({"schema_version":1,"reference":"app","phase":"building","status":"running","run_id":5,"updated":2})";
  const char* done = R"({"schema_version":1,"reference":"app","phase":"success","status":"success","run_id":5})";
  Harness h({json_response(kStatusUrl, kRunning), json_response(kStatusUrl, kRunning),
             json_response(kStatusUrl, reordered), json_response(kStatusUrl, changed),
             json_response(kStatusUrl, done)});
  EXPECT_TRUE(h.run({"--watch", "--interval", "3"}).ok());
  // Fetches 1, 4 and 5 print; 2 and 3 equal the document before them. Five fetches leave four gaps
  // of 3 seconds, with limit checks at 0, 3, 6 and 9 seconds, so the default timeout must be above
  // 9.
  EXPECT_EQ(h.out.str(), std::string(kRunningText) + kRunningText + "app  成功  (内部ID: 5)\n");
  EXPECT_EQ(h.clock.sleeps(), (std::vector<microseconds>(4, seconds(3))));
}

TEST(RunStatus, ANumberThatTurnsFromIntegerToFloatCountsAsAChange) {
  // The library's own == treats 5 and 5.0 as equal, so the loop needs a stricter comparison to
  // print the second line. The third document differs only by its status, which ends the run but
  // leaves the text as it was.
  Harness h({json_response(kStatusUrl, R"({"schema_version":1,"run_id":5})"),
             json_response(kStatusUrl, R"({"schema_version":1,"run_id":5.0})"),
             json_response(kStatusUrl, R"({"schema_version":1,"run_id":5.0,"status":"skipped"})")});
  EXPECT_TRUE(h.run({"--watch"}).ok());
  EXPECT_EQ(h.out.str(),
            "CI  実行中  (内部ID: 5)\nCI  実行中  (内部ID: 5.0)\nCI  実行中  (内部ID: 5.0)\n");
}

TEST(RunStatus, JsonModeWritesOneLinePerChangedDocument) {
  // The first two documents differ only in member order, so they give one line, and both printed
  // lines are sorted however the members arrived.
  Harness h({json_response(kStatusUrl, R"({"status":"running","schema_version":1})"),
             json_response(kStatusUrl, R"({"schema_version":1,"status":"running"})"),
             json_response(kStatusUrl, R"({"status":"success","schema_version":1})")});
  EXPECT_TRUE(h.run({"--watch", "--json"}).ok());
  EXPECT_EQ(h.out.str(),
            "{\"schema_version\":1,\"status\":\"running\"}\n{\"schema_version\":1,\"status\":\"success\"}\n");
}

TEST(RunStatus, ABadRunSelectionFailsBeforeAnyFetch) {
  // The script is empty because the error must come back before the loop asks for a document.
  Harness h(std::deque<testing::ScriptedResponse>{});
  auto result = h.run({"--watch", "--run", "0"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "実行番号は1以上で指定してください");
  EXPECT_TRUE(h.fake->requests().empty());
  EXPECT_EQ(h.out.str(), "");
}

}  // namespace
}  // namespace vask::status
