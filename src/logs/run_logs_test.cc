/*
 * Checks the choice between showing and saving by running the command with and without `--output`;
 * the scripted URL and the printed text reveal which route was taken.
 */
#include "logs/run_logs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files_on_disk.h"
#include "support/parsed_options.h"
#include "support/scripted_client.h"
#include "support/temp_dir.h"

namespace vask::logs {
namespace {

// Neither test passes `--tail`, so the 1000 here is a default.
const std::string kLogs = std::string(testing::kTestApiBase) + "logs?repo=vask%2Fapp&tail=1000&job_id=7";

TEST(RunLogs, ShowsTheLogsDocumentWithoutAnOutputPath) {
  testing::CommandHarness h(
      {testing::json_response(kLogs, R"({"schema_version":1,"jobs":[{"name":"a","job_id":7,"tail_lines":["x"]}]})")});
  command::CommandEnv env = h.env();
  ASSERT_TRUE(run_logs(testing::parsed_options<cli::Logs>({"logs", "-r", "vask/app", "--job", "7"}), env).ok());
  EXPECT_EQ(h.out.str(), "== a (job 7) ==\nx\n");
}

TEST(RunLogs, SavesTheWholeLogAtTheOutputPath) {
  testing::TempDir tmp;
  const std::string output = (tmp.path() / "job.log").string();
  testing::ScriptedResponse text;
  // Saving asks the same endpoint with `format=text` added, and the answer needs a plain-text type
  // or it would be refused.
  text.url = kLogs + "&format=text";
  text.headers = {{"Content-Type", "text/plain"}};
  text.body = "line\n";
  testing::CommandHarness h({text});
  command::CommandEnv env = h.env();
  ASSERT_TRUE(
      run_logs(testing::parsed_options<cli::Logs>({"logs", "-r", "vask/app", "--job", "7", "--output", output}), env)
          .ok());
  EXPECT_EQ(h.out.str(), output + " (5 bytes)\n");
  EXPECT_EQ(testing::read_file(output), "line\n");
}

}  // namespace
}  // namespace vask::logs
