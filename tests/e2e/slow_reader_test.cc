// A parent that hands the tool a pipe in non-blocking mode and reads it
// slowly: a full pipe is waited on, never reported as a failure, on standard
// output and on standard error alike; the pipe's mode, which the parent
// shares, is left as it was; a reader that goes away while the tool waits
// still ends the tool as a closed pipe does. Standard input in non-blocking
// mode is read to its end however late the parent writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace vask::e2e {
namespace {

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

// Starts the tool with standard input on a pipe whose reading end is
// non-blocking, writes the given text to it a second later and closes it;
// prints what the tool wrote to standard output, then a line with its exit
// status and whether the pipe is still non-blocking. Its standard error goes
// to this script's own.
const char kLateWriter[] = R"(
import fcntl, os, subprocess, sys, time
r, w = os.pipe()
fcntl.fcntl(r, fcntl.F_SETFL, fcntl.fcntl(r, fcntl.F_GETFL) | os.O_NONBLOCK)
tool = subprocess.Popen(sys.argv[2:], stdin=r, stdout=subprocess.PIPE)
time.sleep(1)
os.write(w, sys.argv[1].encode())
os.close(w)
out = tool.stdout.read()
tool.wait()
nonblocking = fcntl.fcntl(r, fcntl.F_GETFL) & os.O_NONBLOCK != 0
sys.stdout.buffer.write(out)
print("exit status %d, non-blocking: %s" % (tool.returncode, "yes" if nonblocking else "no"))
)";

// An empty non-blocking pipe is not the end of the input: the tool waits for
// the document, and a pipe closed with nothing in it is the usual failure.
TEST(SlowReaderTest, ANonBlockingStandardInputIsReadToItsEndHoweverLateItIsWritten) {
  const json environments = {{"schema_version", 1}, {"environments", json::array()}};
  const json routes = scenario({{route("environments"), {json_answer(environments)}}});
  struct Case {
    std::string input;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {R"({"token":"t"})", environments.dump() + "\nexit status 0, non-blocking: yes\n", ""},
      {"",
       R"({"error":{"code":"ci_request_failed","message":"CLIから認証情報を受け取れませんでした"},"schema_version":1})"
       "\nexit status 1, non-blocking: yes\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome outcome = run_vask(routes, {.args = {"environments", "--json"},
                                        .wrapper = {VASK_PYTHON, "-c", kLateWriter, c.input}});
    expect_outcome(outcome, 0, c.out, c.err);
  }
}

}  // namespace
}  // namespace vask::e2e
