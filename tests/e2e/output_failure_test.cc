// Standard output that cannot take the result: a full device fails every
// command with the system's text on standard error (also with --json, whose
// error document could not get through either), and a reader that went away
// ends a watch or a follow quietly at its next write instead of polling on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

json json_answer(json document) {
  return json{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", std::move(document)}};
}

// Runs the tool with its standard output on /dev/full.
const std::vector<std::string> kIntoFullDevice = {"sh", "-c", "exec \"$@\" > /dev/full", "sh"};

// Runs the tool into `head -n <lines>`, then prints the tool's own exit
// status (128 + the signal's number had a signal ended it).
std::vector<std::string> into_head(int lines) {
  return {"bash", "-c",
          "\"$@\" | head -n " + std::to_string(lines) + "; echo \"exit status ${PIPESTATUS[0]}\"", "bash"};
}

const json kRunning = {{"schema_version", 1},
                       {"run_id", 812},
                       {"phase", "waiting"},
                       {"status", "queued"},
                       {"jobs", json::array({{{"name", "build"},
                                              {"phase", "waiting"},
                                              {"admission", {{"reason", "ランナーを待っています"}}}}})}};

json logs_document(json lines, int total) {
  return {{"schema_version", 1},
          {"jobs", json::array({{{"name", "build"}, {"job_id", 11}, {"tail_lines", std::move(lines)},
                                 {"total_lines", total}}})}};
}

TEST(OutputFailureTest, AFullDeviceFailsEachCommandWithTheSystemsTextOnStandardError) {
  const json environments = {{"schema_version", 1},
                             {"environments", json::array({{{"label", "linux"}, {"ready", true}}})}};
  const json routes = scenario({
      {route("environments"), {json_answer(environments)}},
      {route("status"), {json_answer(kRunning)}},
      {route("logs"), {json_answer(logs_document({"開始"}, 1))}},
  });
  struct Case {
    std::vector<std::string> args;
    std::size_t requests;
  };
  // The watch and the follow would poll on for half an hour; they stop at
  // their first document.
  const Case cases[] = {
      {{"environments"}, 1},
      {{"envs", "--json"}, 1},
      {{"status", "-r", "o/r"}, 1},
      {{"status", "-r", "o/r", "--json"}, 1},
      {{"status", "-r", "o/r", "--watch", "--interval", "2"}, 1},
      {{"logs", "-r", "o/r"}, 1},
      {{"logs", "-r", "o/r", "--json"}, 1},
      {{"logs", "-r", "o/r", "--follow", "--json"}, 1},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    Outcome outcome = run_vask(routes, {.args = c.args, .wrapper = kIntoFullDevice});
    expect_outcome(outcome, 1, "", "No space left on device (os error 28)\n");
    EXPECT_EQ(outcome.requests().size(), c.requests);
  }
}

TEST(OutputFailureTest, AFollowIntoAReaderThatWentAwayEndsQuietlyAtItsNextWrite) {
  // head takes three of the first pass's four lines and leaves; the next
  // pass, five seconds later, finds nobody reading.
  const json routes = scenario({{route("logs"),
                                 {json_answer(logs_document({"開始", "取得中", "構成中"}, 3)),
                                  json_answer(logs_document({"翻訳中"}, 4)),
                                  json_answer(logs_document({"リンク中"}, 5))}}});
  const auto begun = std::chrono::steady_clock::now();
  Outcome outcome =
      run_vask(routes, {.args = {"logs", "-r", "o/r", "--follow", "--timeout", "60"}, .wrapper = into_head(3)});
  const auto took = std::chrono::steady_clock::now() - begun;
  expect_outcome(outcome, 0, "== build (job 11) ==\n開始\n取得中\nexit status 1\n", "");
  EXPECT_EQ(outcome.requests().size(), 2u);
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(OutputFailureTest, AWatchIntoAReaderThatWentAwayEndsQuietlyAtItsNextWrite) {
  // In JSON error mode too: there is nobody to send the error document to.
  json building = kRunning;
  building["phase"] = "building";
  const json routes = scenario({{route("status"), {json_answer(kRunning), json_answer(building)}}});
  const auto begun = std::chrono::steady_clock::now();
  Outcome outcome = run_vask(
      routes, {.args = {"status", "-r", "o/r", "--watch", "--interval", "2", "--json"}, .wrapper = into_head(1)});
  const auto took = std::chrono::steady_clock::now() - begun;
  expect_outcome(outcome, 0, kRunning.dump() + "\nexit status 1\n", "");
  EXPECT_EQ(outcome.requests().size(), 2u);
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace vask::e2e
