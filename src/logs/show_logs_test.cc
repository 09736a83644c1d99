/*
 * Drives show_logs from command-line words to printed text, with scripted HTTP answers and a fake
 * clock in place of a network and real waiting. A test queues the answers, runs the command
 * through Harness::run, then compares the result, the printed text, the requests or the recorded
 * sleeps. Polling stops at the first final document, so the order of the queued answers decides
 * when a run ends.
 */
#include "logs/show_logs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
// The request of a run given no --run, --tail or --job: the slash in the repository is
// percent-encoded, tail has its default of 1000, and the absent options add no parameter.
const std::string kLogsUrl = std::string(kBase) + "logs?repo=vask%2Fapp&tail=1000";
constexpr const char* kTimeout = "ログの待機時間が上限に達しました";

struct Harness : testing::CommandHarness {
  using CommandHarness::CommandHarness;
  // Runs `vask-ci logs -r vask/app` followed by `words`; what they leave out
  // is the grammar's default.
  Result<void> run(std::vector<std::string> words) {
    words.insert(words.begin(), {"logs", "-r", "vask/app"});
    command::CommandEnv command_env = env();
    return show_logs(testing::parsed_options<cli::Logs>(words), command_env);
  }
};

std::deque<testing::ScriptedResponse> answers(std::initializer_list<const char*> bodies) {
  std::deque<testing::ScriptedResponse> script;
  for (const char* body : bodies) script.push_back(json_response(kLogsUrl, body));
  return script;
}

// The sleeps of a command that ends on fetch n + 1: four answers go with polls(3).
std::vector<microseconds> polls(std::size_t n) { return std::vector<microseconds>(n, seconds(5)); }

TEST(ShowLogs, SendsRunTailAndJobInOrderOnEveryFetch) {
  const std::string url = std::string(kBase) + "logs?repo=vask%2Fapp&run=3&tail=20&job_id=11";
  Harness h({json_response(url, R"({"schema_version":1,"jobs":[{"job_id":11}]})"),
             json_response(url, R"({"schema_version":1,"jobs":[{"job_id":11,"complete":true}]})")});
  // The first answer has no complete member, so it is not final and a second fetch must follow.
  EXPECT_TRUE(h.run({"--follow", "--run", "3", "--tail", "20", "--job", "11"}).ok());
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
  // Each row gets a fresh harness with a single answer. is_final wants a boolean true or the exact
  // reason "expired", so "true", 1 and "Expired" do not count, and one such job, like the bare 3
  // after a complete one, keeps the whole document from being final. A false complete does not
  // rule out an expired job.
  for (const auto& [document, final] : cases) {
    Harness h(answers({document}));
    auto result = h.run({"--follow", "--timeout", "0", "--json"});
    EXPECT_EQ(result.ok(), final) << document;
    if (!final) EXPECT_EQ(result.error().message, kTimeout) << document;
    // dump() sorts object keys and adds no spaces, so "jobs" comes before "schema_version" in the
    // expected text although the answer has them the other way round.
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
  // For job 1, four lines in all with a tail of three put the tail's start at index 1; l1 and l2
  // were shown in the first pass, which leaves l3.
  const char* grown = R"({"schema_version":1,"jobs":[
      {"name":"a","job_id":1,"total_lines":4,"tail_lines":["l1","l2","l3"]},
      {"name":"b","job_id":2,"total_lines":1,"tail_lines":["m0"]}]})";
  // Only the complete members are new. That still makes a changed document, so both headings are
  // printed again with no lines under them.
  const char* done = R"({"schema_version":1,"jobs":[
      {"name":"a","job_id":1,"total_lines":4,"tail_lines":["l1","l2","l3"],"complete":true},
      {"name":"b","job_id":2,"total_lines":1,"tail_lines":["m0"],"complete":true}]})";
  Harness h(answers({first, same, grown, done}));
  EXPECT_TRUE(h.run({"--follow"}).ok());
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
  // The wait is not cut short to fit the limit: at 10 s the command sleeps another full 5 s and
  // gives up at 15 s.
  Harness h(answers({empty, empty, empty, empty}));
  auto result = h.run({"--follow", "--timeout", "12"});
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
  EXPECT_TRUE(h.run({"--follow"}).ok());
  // The expired notice is not a log line, so it is printed again with the changed document, while
  // x, already shown, is not.
  EXPECT_EQ(h.out.str(),
            "== old (job 1) ==\nログはまだ利用できません: expired\n== new (job 2) ==\nx\n"
            "== old (job 1) ==\nログはまだ利用できません: expired\n== new (job 2) ==\n");
  EXPECT_EQ(h.clock.sleeps(), polls(1));
}

TEST(ShowLogs, ABadJobOrRunFailsBeforeAnyFetch) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // The last row has both numbers wrong and pins down which one is reported: the run.
  for (const Case& c : {Case{{"--follow", "--job", "0"}, "ジョブIDは1以上で指定してください"},
                        Case{{"--follow", "--job=-2"}, "ジョブIDは1以上で指定してください"},
                        Case{{"--follow", "--run", "0", "--job", "0"}, "実行番号は1以上で指定してください"}}) {
    Harness h(std::deque<testing::ScriptedResponse>{});
    auto result = h.run(c.words);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_TRUE(h.fake->requests().empty());
    EXPECT_EQ(h.out.str(), "");
  }
}

}  // namespace
}  // namespace vask::logs
