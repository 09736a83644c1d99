// A parent that hands the tool a pipe in non-blocking mode and reads it
// slowly: a full pipe is waited on, never reported as a failure, on standard
// output and on standard error alike; the pipe's mode, which the parent
// shares, is left as it was; a reader that goes away while the tool waits
// still ends the tool as a closed pipe does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace vask::e2e {
namespace {

std::string route(std::string_view name) { return std::string(kApiPath) + std::string(name); }

json json_answer(json document) {
  return json{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", std::move(document)}};
}

// Starts the tool with one stream ("out" or "err") on a pipe whose writing
// end is non-blocking, fills that pipe before the tool starts, and reads it
// 4 KiB at a time with pauses after a first wait, so the tool meets a full
// pipe many times. What it read goes to the same stream of its own (without
// its filling); then, on standard output, a line with the tool's exit status
// and whether the pipe is still non-blocking. With "gone" as the third
// argument it reads nothing and closes its end while the tool waits.
const char kSlowReader[] = R"(
import fcntl, os, select, subprocess, sys, time
stream, reader = sys.argv[1], sys.argv[2]
r, w = os.pipe()
fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)
filled = 0
try:
    while True:
        filled += os.write(w, b"f" * 4096)
except BlockingIOError:
    pass
tool = subprocess.Popen(sys.argv[3:], **{"stdout" if stream == "out" else "stderr": w})
time.sleep(0.5)
got = b""
if reader == "gone":
    os.close(r)
    tool.wait()
else:
    while True:
        finished = tool.poll() is not None
        if select.select([r], [], [], 0.05)[0]:
            got += os.read(r, 4096)
            time.sleep(0.002)
        elif finished:
            break
nonblocking = fcntl.fcntl(w, fcntl.F_GETFL) & os.O_NONBLOCK != 0
if reader != "gone":
    sink = sys.stdout.buffer if stream == "out" else sys.stderr.buffer
    sink.write(got[filled:] if got[:filled] == b"f" * filled else b"filling lost: " + got)
    sink.flush()
print("exit status %d, non-blocking: %s" % (tool.returncode, "yes" if nonblocking else "no"))
)";

std::vector<std::string> slow_reader(const std::string& stream, const std::string& reader = "slow") {
  return {VASK_PYTHON, "-c", kSlowReader, stream, reader};
}

// 6000 lines of about 100 bytes: some ten times what a pipe holds.
json large_logs_document() {
  json lines = json::array();
  for (int i = 0; i < 6000; ++i) lines.push_back("line " + std::to_string(i) + " " + std::string(90, 'x'));
  return {{"schema_version", 1},
          {"jobs", json::array({{{"name", "build"}, {"job_id", 1}, {"tail_lines", lines}, {"total_lines", 6000}}})}};
}

TEST(SlowReaderTest, AFullNonBlockingStandardOutputIsWaitedOnAndGetsEveryByte) {
  const json document = large_logs_document();
  const json routes = scenario({{route("logs"), {json_answer(document), json_answer(document)}}});
  std::string text = "== build (job 1) ==\n";
  for (const json& line : document["jobs"][0]["tail_lines"]) text += line.get<std::string>() + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"logs", "-r", "o/r"}, text},
      {{"logs", "-r", "o/r", "--json"}, document.dump() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    Outcome outcome = run_vask(routes, {.args = c.args, .wrapper = slow_reader("out")});
    expect_outcome(outcome, 0, c.out + "exit status 0, non-blocking: yes\n", "");
  }
}

TEST(SlowReaderTest, AFullNonBlockingStandardErrorIsWaitedOnAndGetsTheReport) {
  Outcome outcome = run_vask(scenario({}), {.args = {"status", "-r", "o/r"}, .input = "", .wrapper = slow_reader("err")});
  expect_outcome(outcome, 0, "exit status 1, non-blocking: yes\n", "CLIから認証情報を受け取れませんでした\n");
}

TEST(SlowReaderTest, AReaderThatGoesAwayWhileTheToolWaitsEndsItAsAClosedPipe) {
  const json routes = scenario({{route("logs"), {json_answer(large_logs_document())}}});
  Outcome outcome = run_vask(routes, {.args = {"logs", "-r", "o/r"}, .wrapper = slow_reader("out", "gone")});
  expect_outcome(outcome, 0, "exit status 1, non-blocking: yes\n", "");
}

}  // namespace
}  // namespace vask::e2e
