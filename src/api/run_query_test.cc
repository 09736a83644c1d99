/*
 * Checks the exact pairs, their order and which failure wins when several numbers are bad. Each
 * test builds its options with run() and logs(), calls a query function and compares the single
 * string that outcome() makes of the result, so success and failure are checked the same way.
 */
#include "api/run_query.h"
#include "support/parsed_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vask::api {
namespace {

const std::string kBadRun = "error 実行番号は1以上で指定してください";
const std::string kBadRunId = "error 内部IDは1以上で指定してください";
const std::string kBadJob = "error ジョブIDは1以上で指定してください";

// The pairs as they go out ("name=value&..."), or the failure's message.
std::string outcome(const Result<QueryPairs>& pairs) {
  // The prefix keeps a failure apart from a query, which starts with "repo=".
  if (!pairs) return "error " + pairs.error().message;
  std::string out;
  for (const auto& [name, value] : *pairs) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

cli::Run run(std::optional<std::int64_t> number, std::optional<std::int64_t> id) {
  // The first field stays unset, since the query functions take the repository from the slug
  // instead.
  return cli::Run{std::nullopt, number, id};
}

cli::Logs logs(cli::Run selection, std::optional<std::int64_t> job, std::uint64_t tail = 1000) {
  // Starts from a parsed "logs" command and then overwrites the three fields that logs_query
  // reads.
  auto l = testing::parsed_options<cli::Logs>({"logs"});
  l.run = std::move(selection);
  l.job = job;
  l.tail = tail;
  return l;
}

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(RunQuery, NamesTheRepositoryAndTheRunInOrder) {
  EXPECT_EQ(outcome(run_query("owner/repo", run({}, {}))), "repo=owner/repo");
  EXPECT_EQ(outcome(run_query("owner/repo", run(7, {}))), "repo=owner/repo&run=7");
  EXPECT_EQ(outcome(run_query("owner/repo", run({}, 1))), "repo=owner/repo&run_id=1");
  // Both selections together are accepted, and the largest signed 64-bit value is written out in
  // full.
  EXPECT_EQ(outcome(run_query("owner/repo", run(kMax, kMax))),
            "repo=owner/repo&run=9223372036854775807&run_id=9223372036854775807");
}

TEST(RunQuery, ChecksTheRunThenTheRunId) {
  // Both numbers are bad here, and the run number's message wins because it is checked first.
  EXPECT_EQ(outcome(run_query("owner/repo", run(0, 0))), kBadRun);
  EXPECT_EQ(outcome(run_query("owner/repo", run(-1, {}))), kBadRun);
  EXPECT_EQ(outcome(run_query("owner/repo", run(kMin, {}))), kBadRun);
  EXPECT_EQ(outcome(run_query("owner/repo", run(1, 0))), kBadRunId);
  EXPECT_EQ(outcome(run_query("owner/repo", run({}, kMin))), kBadRunId);
}

TEST(LogsQuery, AddsTailThenJob) {
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run({}, {}), {}))), "repo=owner/repo&tail=1000");
  // A tail of 0 is sent like any other value, not left out.
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run(3, 4), 5, 0))),
            "repo=owner/repo&run=3&run_id=4&tail=0&job_id=5");
  // The tail is unsigned, so it can go up to 2^64-1, twice the range of the job ID.
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run({}, {}), kMax, std::numeric_limits<std::uint64_t>::max()))),
            "repo=owner/repo&tail=18446744073709551615&job_id=9223372036854775807");
}

TEST(LogsQuery, ChecksTheJobAfterTheRunSelection) {
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run({}, {}), 0))), kBadJob);
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run({}, {}), -3))), kBadJob);
  // The job is bad too, but logs_query returns run_query's failure before it looks at the job.
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run(0, {}), 0))), kBadRun);
  EXPECT_EQ(outcome(logs_query("owner/repo", logs(run({}, 0), 0))), kBadRunId);
  // Failures from both inner layers come through log_save_query unchanged, with no format pair
  // added.
  EXPECT_EQ(outcome(log_save_query("owner/repo", logs(run({}, {}), 0))), kBadJob);
  EXPECT_EQ(outcome(log_save_query("owner/repo", logs(run(0, {}), 0))), kBadRun);
}

TEST(LogSaveQuery, PutsFormatLast) {
  EXPECT_EQ(outcome(log_save_query("owner/repo", logs(run(2, {}), 9, 50))),
            "repo=owner/repo&run=2&tail=50&job_id=9&format=text");
}

}  // namespace
}  // namespace vask::api
