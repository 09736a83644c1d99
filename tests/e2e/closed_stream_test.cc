// Standard streams the parent closed before starting the tool (on Windows:
// standard handles it did not give). Their numbers are never handed to a
// file or connection of the tool's: a closed standard output is one that
// cannot be written (status 1, the system's text on standard error), a
// closed standard input is an empty one, and a closed standard error
// swallows the report while the exit status still tells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;
using vask::testing::tree;

json json_answer(json document) {
  return json{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", std::move(document)}};
}

// The bytes the stand-in's "generated" body holds.
std::string generated(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

const json kEnvironments = {{"schema_version", 1},
                            {"environments", json::array({{{"label", "linux"}, {"ready", true}}})}};

json status_document(json artifacts) {
  return {{"schema_version", 1}, {"repository", "o/r"}, {"run_id", 7},
          {"run_number", 3},     {"status", "success"}, {"artifacts", std::move(artifacts)}};
}

json artifact(const std::string& path, std::size_t size, const std::string& download) {
  return {{"name", "dist"},
          {"path", path},
          {"size_bytes", size},
          {"download_url", std::string(kApiBase) + download}};
}

// A logs document far larger than any pipe or socket buffer.
json large_logs_document() {
  json lines = json::array();
  for (int i = 0; i < 6000; ++i) lines.push_back("line " + std::to_string(i) + " " + std::string(90, 'x'));
  return {{"schema_version", 1},
          {"jobs", json::array({{{"name", "build"}, {"job_id", 1}, {"tail_lines", lines}, {"total_lines", 6000}}})}};
}


TEST(ClosedStreamTest, AClosedStandardOutputFailsEachCommandWithBadDescriptor) {
  const json routes = scenario({
      {route("environments"), {json_answer(kEnvironments)}},
      {route("status"), {json_answer(status_document(json::array({artifact("a.bin", 1000, "download/7/1/1")})))}},
      {route("download/7/1/1"), {{{"generated", 1000}}}},
      {route("logs"), {json_answer(large_logs_document())}},
  });
  struct Case {
    std::vector<std::string> args;
    std::size_t requests;
  };
  const Case cases[] = {
      {{"status", "-r", "o/r"}, 1},
      {{"status", "-r", "o/r", "--json"}, 1},
      {{"environments"}, 1},
      {{"envs", "--json"}, 1},
      {{"download", "-r", "o/r", "--dir", "out"}, 2},
      {{"logs", "-r", "o/r"}, 1},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    Outcome outcome = run_vask(routes, {.args = c.args, .closed_stream = 1});
    expect_outcome(outcome, 1, "", closed_stream_text() + "\n");
    EXPECT_EQ(outcome.requests().size(), c.requests);
  }
}

TEST(ClosedStreamTest, AClosedStandardOutputLosesTheErrorDocumentAndSaysSoOnStandardError) {
  const json routes = scenario({{route("status"), {json{{"status", 500}, {"body", "down"}}}}});
  Outcome outcome = run_vask(routes, {.args = {"status", "-r", "o/r", "--json"}, .closed_stream = 1});
  expect_outcome(outcome, 1, "", closed_stream_text() + "\n");
  EXPECT_EQ(outcome.requests().size(), 1u);
}

// A token waiting in a pipe the tool cannot see changes nothing: the
// document is missing, and nothing is sent.
TEST(ClosedStreamTest, AClosedStandardInputIsAnEmptyOne) {
  const json routes = scenario({{route("environments"), {json_answer(kEnvironments)}}});
  Outcome text = run_vask(routes, {.args = {"environments"}, .closed_stream = 0});
  expect_outcome(text, 1, "", "CLIから認証情報を受け取れませんでした\n");
  EXPECT_TRUE(text.records.empty());

  Outcome document = run_vask(routes, {.args = {"environments", "--json"}, .closed_stream = 0});
  expect_outcome(document, 1,
                 R"({"error":{"code":"ci_request_failed","message":"CLIから認証情報を受け取れませんでした"},"schema_version":1})"
                 "\n",
                 "");
  EXPECT_TRUE(document.records.empty());
}

// The second file's body is cut short, so the download fails after the
// first file was placed; the report has nowhere to go, and neither the
// placed file nor anything else on disk takes it in.
TEST(ClosedStreamTest, AClosedStandardErrorSwallowsTheReportAndNoFileTakesIt) {
  testing::TempDir out;
  const fs::path dir = fs::canonical(out.path());
  const json routes = scenario({
      {route("status"),
       {json_answer(status_document(json::array({artifact("first.bin", 70000, "download/7/1/1"),
                                                 artifact("second.bin", 70000, "download/7/1/2")})))}},
      {route("download/7/1/1"), {{{"generated", 70000}}}},
      {route("download/7/1/2"), {{{"generated", 70000}, {"cut_after", 30000}}}},
  });
  Outcome failed = run_vask(routes, {.args = {"download", "-r", "o/r", "--dir", dir.string()}, .closed_stream = 2});
  expect_outcome(failed, 1, shown_path(dir / "dist" / "first.bin") + " (70000 bytes)\n", "");
  EXPECT_EQ(tree(dir), (std::vector<std::string>{"dist/", "dist/first.bin"}));
  EXPECT_TRUE(read_file(dir / "dist" / "first.bin") == generated(70000));

  // And a run that succeeds says so with status 0.
  Outcome listed = run_vask(scenario({{route("environments"), {json_answer(kEnvironments)}}}),
                            {.args = {"environments", "--json"}, .closed_stream = 2});
  expect_outcome(listed, 0, kEnvironments.dump() + "\n", "");
}

// Where there is no null device (a chroot without /dev), a pipe holds the
// closed streams' places with the same effect.
TEST(ClosedStreamTest, WithoutANullDeviceClosedStreamsBehaveTheSame) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /dev in a mount namespace needs root; running as uid " << ::geteuid();
  const json routes = scenario({{route("environments"), {json_answer(kEnvironments)}}});
  const std::vector<std::string> without_dev = {"unshare", "--mount", "sh", "-c",
                                                "mount -t tmpfs none /dev && exec \"$@\"", "sh"};
  Outcome output = run_vask(routes, {.args = {"environments"}, .wrapper = without_dev, .closed_stream = 1});
  expect_outcome(output, 1, "", closed_stream_text() + "\n");
  EXPECT_EQ(output.requests().size(), 1u);

  Outcome input = run_vask(routes, {.args = {"environments"}, .wrapper = without_dev, .closed_stream = 0});
  expect_outcome(input, 1, "", "CLIから認証情報を受け取れませんでした\n");
  EXPECT_TRUE(input.records.empty());
}

}  // namespace
}  // namespace vask::e2e
