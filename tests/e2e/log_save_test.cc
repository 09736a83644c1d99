// `logs --job N --output FILE` end to end: the file is there, whole, only
// when the service sent a plain-text log and nothing was in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLogRoute =
    std::string(kApiPath) + "logs?repo=o%2Fr&run=7&tail=1000&job_id=3&format=text";

// A log of a few hundred KiB, Japanese included, with bytes a terminal would
// choke on: the file must hold them unchanged.
std::string whole_log() {
  std::string log;
  for (int i = 1; i <= 4000; ++i) log += "[" + std::to_string(i) + "] ビルド中です\t\x1b[32mok\x1b[0m\r\n";
  return log;
}

json log_answer(std::string content_type, std::string body) {
  return {{"headers", header_list({{"Content-Type", std::move(content_type)}})}, {"body", std::move(body)}};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Invocation save_to(const std::string& output) {
  return {.args = {"logs", "-r", "o/r", "--run", "7", "--job", "3", "--output", output}};
}

TEST(LogSaveTest, TheWholeLogIsStoredAndConfirmedWithThePathAsTyped) {
  testing::TempDir scratch;
  const std::string output = scratch.str() + "/./job-3.log";
  Outcome outcome =
      run_vask(scenario({{kLogRoute, {log_answer("text/plain; charset=utf-8", whole_log())}}}), save_to(output));
  expect_outcome(outcome, 0, output + " (" + std::to_string(whole_log().size()) + " bytes)\n", "");
  EXPECT_TRUE(read_file(scratch.str() + "/job-3.log") == whole_log());
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"job-3.log"});
  ASSERT_EQ(outcome.requests().size(), 1u);
  EXPECT_EQ(outcome.requests()[0].at("target"), kLogRoute);
}

TEST(LogSaveTest, AnAnswerThatIsNotPlainTextLeavesNoFile) {
  for (const std::string type : {"application/json", "Text/Plain; charset=utf-8", "text/html"}) {
    SCOPED_TRACE(type);
    testing::TempDir scratch;
    Outcome outcome = run_vask(scenario({{kLogRoute, {log_answer(type, "{}")}}}), save_to(scratch.str() + "/job.log"));
    expect_outcome(outcome, 1, "", "ログ以外の応答を拒否しました\n");
    EXPECT_TRUE(names_in(scratch.path()).empty());
    EXPECT_EQ(outcome.requests().size(), 1u);
  }
}

TEST(LogSaveTest, AnExistingFileIsLeftUntouchedAndNoTemporaryFileRemains) {
  testing::TempDir scratch;
  const std::string output = scratch.str() + "/job.log";
  std::ofstream(output, std::ios::binary) << "earlier log\n";
  Outcome outcome =
      run_vask(scenario({{kLogRoute, {log_answer("text/plain; charset=utf-8", whole_log())}}}), save_to(output));
  // The whole log was received before the placement found the file there.
  expect_outcome(outcome, 1, "", target_exists_text() + "\n");
  EXPECT_EQ(read_file(output), "earlier log\n");
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"job.log"});
  EXPECT_EQ(outcome.requests().size(), 1u);
}

}  // namespace
}  // namespace vask::e2e
