// The polling commands in real time against the stand-in: `status --watch`
// and `logs --follow` print each changed document once, end when the run or
// every job's log is over, and give up at their time limits.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

json json_answer(json document) {
  return json{{"headers", header_list({{"Content-Type", "application/json; charset=utf-8"}})},
              {"json", std::move(document)}};
}

// Every request came over one TCP connection opened with one CONNECT, and
// each asked for `target`.
void expect_one_connection(const Outcome& outcome, std::size_t requests, const std::string& target) {
  // The set collapses repeats, so equality with {1} means that there was at least one record and
  // that each belongs to connection 1. CONNECTs are counted apart, because a second one on the
  // same connection would not change the set.
  std::set<int> connections;
  std::size_t connects = 0;
  for (const json& r : outcome.records) {
    connections.insert(r.at("connection").get<int>());
    if (r.at("type") == "connect") ++connects;
  }
  EXPECT_EQ(connections, std::set<int>{1}) << json(outcome.records).dump(1);
  EXPECT_EQ(connects, 1u);
  const auto sent = outcome.requests();
  // This returns from the helper only; the calling test carries on after a wrong count.
  ASSERT_EQ(sent.size(), requests) << json(outcome.records).dump(1);
  for (const json& r : sent) EXPECT_EQ(r.at("target"), target);
}

// The run id 812 and the number 7 in the reference differ on purpose of the checks: the printed
// text must show 812 as the internal id and 7 in the heading.
json status_document(std::string phase, std::string status, json jobs) {
  return {{"schema_version", 1},   {"run_id", 812},     {"reference", "o/r #7"}, {"phase", std::move(phase)},
          {"status", std::move(status)}, {"jobs", std::move(jobs)}};
}

// Five answers are served and four documents expected: the second "building" equals the one before
// it and must print nothing. The last answer reports success, which has to end the watch with
// status 0.
TEST(WatchTest, EachChangedDocumentIsPrintedOnceUntilTheRunHasFinished) {
  const json waiting = status_document(
      "waiting", "queued",
      json::array({{{"name", "build"}, {"phase", "waiting"}, {"admission", {{"reason", "ランナーを待っています"}}}}}));
  const json building = status_document(
      "building", "running", json::array({{{"name", "build"}, {"phase", "building"}, {"current_step", "make"}}}));
  json verifying = status_document(
      "verifying", "running",
      json::array({{{"name", "build"}, {"phase", "verifying"}, {"current_step", "make check"}}}));
  json done = status_document("success", "success", json::array({{{"name", "build"}, {"phase", "success"}}}));
  // Artifacts and the page address are present in the final document only, so their lines must
  // appear once, at the end of the output.
  done["artifacts"] = json::array({{{"name", "dist"},
                                    {"path", "app.tar"},
                                    {"size_bytes", 3},
                                    {"download_url", std::string(kApiBase) + "download/812/1/5"}}});
  done["html_url"] = "https://ci.vask.test/o/r/actions/runs/7";
  // The slash in the repository name must reach the service as %2F, and --run as "run".
  const std::string target = route("status?repo=o%2Fr&run=7");

  // The steady clock keeps a change of the system time from disturbing the measurement.
  const auto begun = std::chrono::steady_clock::now();
  Outcome outcome = run_vask(
      scenario({{target,
                 {json_answer(waiting), json_answer(building), json_answer(building), json_answer(verifying),
                  json_answer(done)}}}),
      {.args = {"status", "--repo", "o/r", "--run", "7", "--watch", "--interval", "2"}});
  const auto took = std::chrono::steady_clock::now() - begun;

  expect_outcome(outcome, 0,
                 "o/r #7  待機中  (内部ID: 812)\n"
                 "  build: 待機中\n"
                 "    ランナーを待っています\n"
                 "o/r #7  ビルド中  (内部ID: 812)\n"
                 "  build: ビルド中 — make\n"
                 "o/r #7  検証中  (内部ID: 812)\n"
                 "  build: 検証中 — make check\n"
                 "o/r #7  成功  (内部ID: 812)\n"
                 "  build: 成功\n"
                 "  成果物 dist / app.tar: https://ci.vask.test/user/settings/actions/runners/vask-ci/api/ci/"
                 "download/812/1/5\n"
                 "https://ci.vask.test/o/r/actions/runs/7\n",
                 "");
  // Five requests against four printed documents show that the repeated one was fetched and then
  // held back.
  expect_one_connection(outcome, 5, target);
  // Four sleeps of two seconds between five fetches.
  EXPECT_GE(took, std::chrono::seconds(8));
}

// Both blocks run the same watch, once as text and once as JSON, and differ in where the error
// must appear. The route has one answer for two expected requests, so the test relies on that
// answer being served again.
TEST(WatchTest, TheTimeLimitEndsTheWatchAfterItsOutputWithoutTouchingTheRun) {
  const json running = status_document(
      "building", "running", json::array({{{"name", "build"}, {"phase", "building"}, {"current_step", "make"}}}));
  const std::string target = route("status?repo=o%2Fr");
  const std::string limit = "待機時間の上限に達しました。ジョブは停止していません";
  // The limit is tested between fetches only: the first fetch comes back
  // within the second, so the loop sleeps once and fetches again before it
  // gives up.
  {
    SCOPED_TRACE("text");
    Outcome outcome = run_vask(scenario({{target, {json_answer(running)}}}),
                               {.args = {"status", "-r", "o/r", "--watch", "--timeout", "1", "--interval", "2"}});
    // The document is fetched twice but unchanged, so it is printed once. The limit message
    // belongs on standard error, apart from the document.
    expect_outcome(outcome, 1,
                   "o/r #7  ビルド中  (内部ID: 812)\n"
                   "  build: ビルド中 — make\n",
                   limit + "\n");
    expect_one_connection(outcome, 2, target);
  }
  {
    SCOPED_TRACE("json");
    Outcome outcome =
        run_vask(scenario({{target, {json_answer(running)}}}),
                 {.args = {"status", "-r", "o/r", "--watch", "--timeout", "1", "--interval", "2", "--json"}});
    // With --json the error is a second line on standard output and standard error stays empty.
    // Keys are expected in alphabetical order, not in the order status_document() lists them.
    expect_outcome(outcome, 1,
                   R"({"jobs":[{"current_step":"make","name":"build","phase":"building"}],"phase":"building",)"
                   R"("reference":"o/r #7","run_id":812,"schema_version":1,"status":"running"})"
                   "\n"
                   R"({"error":{"code":"ci_request_failed","message":")" +
                       limit + R"("},"schema_version":1})" + "\n",
                   "");
    expect_one_connection(outcome, 2, target);
  }
}

// "total" counts all lines the job has written so far, while "lines" holds just the latest of
// them. The growth of the total between two documents therefore tells how many lines at the end of
// the tail are new.
json job_log(std::string name, int id, json lines, int total, bool complete) {
  return {{"name", std::move(name)},
          {"job_id", id},
          {"tail_lines", std::move(lines)},
          {"total_lines", total},
          {"complete", complete}};
}

json logs_document(json jobs) { return {{"schema_version", 1}, {"jobs", std::move(jobs)}}; }

// Three documents are served in turn, and the expected text depends on the difference between each
// job's totals. The follow may end only at the third, the first in which both jobs are complete.
TEST(FollowTest, OnlyNewLinesArePrintedUntilEveryJobIsComplete) {
  const std::string target = route("logs?repo=o%2Fr&tail=3");
  // This job has no log yet and gives a reason in place of lines. The reason must be printed under
  // the job's heading, and the log's own lines follow once they exist.
  const json waiting_test = {{"name", "test"}, {"job_id", 12}, {"reason", "waiting"}};
  const json first = logs_document(json::array({job_log("build", 11, {"開始", "取得中", "構成中"}, 3, false),
                                                waiting_test}));
  // Two new build lines; the test job's log starts.
  const json second = logs_document(json::array({job_log("build", 11, {"構成中", "翻訳中", "リンク中"}, 5, false),
                                                 job_log("test", 12, {"テスト開始", "1/2 成功"}, 2, false)}));
  // Four build lines came at once, more than the tail: the gap is announced.
  const json third = logs_document(json::array({job_log("build", 11, {"圧縮中", "署名中", "完了"}, 9, true),
                                                job_log("test", 12, {"テスト開始", "1/2 成功", "2/2 成功"}, 3, true)}));

  Outcome outcome = run_vask(scenario({{target, {json_answer(first), json_answer(second), json_answer(third)}}}),
                             {.args = {"logs", "--repo", "o/r", "--tail", "3", "--follow"}});
  expect_outcome(outcome, 0,
                 "== build (job 11) ==\n"
                 "開始\n"
                 "取得中\n"
                 "構成中\n"
                 "== test (job 12) ==\n"
                 "ログはまだ利用できません: waiting\n"
                 "== build (job 11) ==\n"
                 "翻訳中\n"
                 "リンク中\n"
                 "== test (job 12) ==\n"
                 "テスト開始\n"
                 "1/2 成功\n"
                 "== build (job 11) ==\n"
                 "（途中のログは --job 11 --output で取得できます）\n"
                 "圧縮中\n"
                 "署名中\n"
                 "完了\n"
                 "== test (job 12) ==\n"
                 "2/2 成功\n",
                 "");
  expect_one_connection(outcome, 3, target);
}

// With a limit of 0 the log is still fetched and printed once before the command fails, so lines
// that were already there are not withheld.
TEST(FollowTest, AZeroLimitFailsRightAfterTheFirstPass) {
  // No --tail is given, so the 1000 here is the value the command must send by itself. The run is
  // selected by "run_id", matching --run-id.
  const std::string target = route("logs?repo=o%2Fr&run_id=44&tail=1000");
  const json running = logs_document(json::array({job_log("build", 11, {"開始"}, 1, false)}));
  const auto begun = std::chrono::steady_clock::now();
  Outcome outcome = run_vask(scenario({{target, {json_answer(running)}}}),
                             {.args = {"logs", "-r", "o/r", "--run-id", "44", "--follow", "--timeout", "0"}});
  const auto took = std::chrono::steady_clock::now() - begun;
  expect_outcome(outcome, 1, "== build (job 11) ==\n開始\n", "ログの待機時間が上限に達しました\n");
  expect_one_connection(outcome, 1, target);
  // No poll period was slept.
  EXPECT_LT(took, std::chrono::seconds(4));
}

}  // namespace
}  // namespace vask::e2e
