#include "logs/show_logs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>

#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/parsed_options.h"

namespace vask::logs {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using testing::json_response;

constexpr const char* kBase = testing::kTestApiBase;
const std::string kLogsUrl = std::string(kBase) + "logs?repo=vask%2Fapp&tail=1000";
constexpr const char* kTimeout = "ログの待機時間が上限に達しました";

struct Harness : testing::CommandHarness {
  using CommandHarness::CommandHarness;
  Result<void> run(const cli::Logs& options) {
    command::CommandEnv command_env = env();
    return show_logs(options, command_env);
  }
};

cli::Logs options(bool follow, std::uint64_t timeout = 1800) {
  auto l = testing::parsed_options<cli::Logs>({"logs"});
  l.run.repo = "vask/app";
  l.follow = follow;
  l.timeout = timeout;
  return l;
}

std::deque<testing::ScriptedResponse> answers(std::initializer_list<const char*> bodies) {
  std::deque<testing::ScriptedResponse> script;
  for (const char* body : bodies) script.push_back(json_response(kLogsUrl, body));
  return script;
}

std::vector<microseconds> polls(std::size_t n) { return std::vector<microseconds>(n, seconds(5)); }

TEST(ShowLogs, SendsRunTailAndJobInOrderOnEveryFetch) {
  const std::string url = std::string(kBase) + "logs?repo=vask%2Fapp&run=3&run_id=9&tail=20&job_id=11";
  Harness h({json_response(url, R"({"schema_version":1,"jobs":[{"job_id":11}]})"),
             json_response(url, R"({"schema_version":1,"jobs":[{"job_id":11,"complete":true}]})")});
  auto o = options(true);
  o.run.run = 3;
  o.run.run_id = 9;
  o.tail = 20;
  o.job = 11;
  EXPECT_TRUE(h.run(o).ok());
  ASSERT_EQ(h.fake->requests().size(), 2u);
  for (const auto& request : h.fake->requests()) EXPECT_EQ(request.url, url);
}

TEST(ShowLogs, FinalDocumentsEndAtOnceAndOthersHitAZeroTimeout) {
  // With --timeout 0 a document that is not final fails right after it has
  // been printed, without sleeping; a final one succeeds.
  const std::pair<const char*, bool> cases[] = {
      {R"({"schema_version":1,"jobs":[{"complete":true}]})", true},
      {R"({"schema_version":1,"jobs":[{"reason":"expired"}]})", true},
      {R"({"schema_version":1,"jobs":[{"reason":"expired","complete":false},{"complete":true}]})", true},
      {R"({"schema_version":1,"jobs":[{"complete":true},{"reason":"waiting"}]})", false},
      {R"({"schema_version":1,"jobs":[{"complete":true},3]})", false},
      {R"({"schema_version":1,"jobs":[{"complete":"true"}]})", false},
      {R"({"schema_version":1,"jobs":[{"complete":1}]})", false},
      {R"({"schema_version":1,"jobs":[{"reason":"Expired"}]})", false},
      {R"({"schema_version":1,"jobs":[]})", false},
      {R"({"schema_version":1,"jobs":{"a":{"complete":true}}})", false},
      {R"({"schema_version":1})", false},
  };
  for (const auto& [document, final] : cases) {
    Harness h(answers({document}));
    auto o = options(true, 0);
    o.json = true;
    auto result = h.run(o);
    EXPECT_EQ(result.ok(), final) << document;
    if (!final) EXPECT_EQ(result.error().message, kTimeout) << document;
    EXPECT_EQ(h.out.str(), nlohmann::json::parse(document).dump() + "\n");
    EXPECT_TRUE(h.clock.sleeps().empty());
  }
}

TEST(ShowLogs, PrintsOnlyChangedDocumentsAndOnlyNewLines) {
  const char* first = R"({"schema_version":1,"jobs":[
      {"name":"a","job_id":1,"total_lines":3,"tail_lines":["l0","l1","l2"]},
      {"name":"b","job_id":2,"reason":"waiting"}]})";
  // Same content, members in another order: nothing at all is written.
  const char* same = R"({"jobs":[
      {"tail_lines":["l0","l1","l2"],"total_lines":3,"job_id":1,"name":"a"},
      {"reason":"waiting","job_id":2,"name":"b"}],"schema_version":1})";
  const char* grown = R"({"schema_version":1,"jobs":[
      {"name":"a","job_id":1,"total_lines":4,"tail_lines":["l1","l2","l3"]},
      {"name":"b","job_id":2,"total_lines":1,"tail_lines":["m0"]}]})";
  const char* done = R"({"schema_version":1,"jobs":[
      {"name":"a","job_id":1,"total_lines":4,"tail_lines":["l1","l2","l3"],"complete":true},
      {"name":"b","job_id":2,"total_lines":1,"tail_lines":["m0"],"complete":true}]})";
  Harness h(answers({first, same, grown, done}));
  EXPECT_TRUE(h.run(options(true)).ok());
  EXPECT_EQ(h.out.str(),
            "== a (job 1) ==\nl0\nl1\nl2\n"
            "== b (job 2) ==\nログはまだ利用できません: waiting\n"
            "== a (job 1) ==\nl3\n"
            "== b (job 2) ==\nm0\n"
            "== a (job 1) ==\n"
            "== b (job 2) ==\n");
  EXPECT_EQ(h.clock.sleeps(), polls(3));
}

TEST(ShowLogs, AnEmptyJobListKeepsPollingEveryFiveSecondsUntilTheLimit) {
  // Checks at 0, 5, 10 and 15 s against a 12 s limit.
  const char* empty = R"({"schema_version":1,"jobs":[]})";
  Harness h(answers({empty, empty, empty, empty}));
  auto result = h.run(options(true, 12));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kTimeout);
  EXPECT_EQ(h.out.str(), "");
  EXPECT_EQ(h.clock.sleeps(), polls(3));
}

TEST(ShowLogs, AnExpiredJobIsFinalButTheOthersMustStillComplete) {
  Harness h(answers({R"({"schema_version":1,"jobs":[{"name":"old","job_id":1,"reason":"expired"},
                                                   {"name":"new","job_id":2,"tail_lines":["x"]}]})",
                     R"({"schema_version":1,"jobs":[{"name":"old","job_id":1,"reason":"expired"},
                                                   {"name":"new","job_id":2,"tail_lines":["x"],"complete":true}]})"}));
  EXPECT_TRUE(h.run(options(true)).ok());
  EXPECT_EQ(h.out.str(),
            "== old (job 1) ==\nログはまだ利用できません: expired\n== new (job 2) ==\nx\n"
            "== old (job 1) ==\nログはまだ利用できません: expired\n== new (job 2) ==\n");
  EXPECT_EQ(h.clock.sleeps(), polls(1));
}

TEST(ShowLogs, ABadJobOrRunFailsBeforeAnyFetch) {
  struct Case {
    std::optional<std::int64_t> run, job;
    const char* message;
  };
  for (const Case& c : {Case{std::nullopt, 0, "ジョブIDは1以上で指定してください"},
                        Case{std::nullopt, -2, "ジョブIDは1以上で指定してください"},
                        Case{0, 0, "実行番号は1以上で指定してください"}}) {
    Harness h(std::deque<testing::ScriptedResponse>{});
    auto o = options(true);
    o.run.run = c.run;
    o.job = c.job;
    auto result = h.run(o);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_TRUE(h.fake->requests().empty());
    EXPECT_EQ(h.out.str(), "");
  }
}

}  // namespace
}  // namespace vask::logs
