// The Linux program needs nothing of the machine but a kernel: started in an
// empty root that holds only the program, /etc/hosts and /etc/resolv.conf
// (what its name resolution reads), it answers with the same bytes and exit
// statuses as outside, a real request through the stand-in included, whose
// proxy it finds by a name that only that root's /etc/hosts knows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace vask::e2e {
namespace {

// Runs the rest of its arguments in a new empty root made by bubblewrap: the
// program bound read-only at its own path (and, for a build of another
// processor, the emulator that runs it: the first argument counts the files
// that start the command), /etc/hosts naming the stand-in's
// proxy "standin.vask.test", an /etc/resolv.conf, and nothing else (no /dev,
// /proc, /usr or /lib). The proxy variable is rewritten to that name, so the
// program must read the root's /etc/hosts to reach the stand-in.
const char kEmptyRoot[] = R"(
import os, sys, tempfile
count, command = int(sys.argv[1]), sys.argv[2:]
binds = [word for file in command[:count] for word in ("--ro-bind", file, file)]
etc = tempfile.mkdtemp()
with open(os.path.join(etc, "hosts"), "w") as f:
    f.write("127.0.0.1 localhost\n127.0.0.1 standin.vask.test\n")
with open(os.path.join(etc, "resolv.conf"), "w") as f:
    f.write("nameserver 127.0.0.1\n")
proxy = os.environ.get("HTTPS_PROXY", "").replace("127.0.0.1", "standin.vask.test")
bwrap = ["bwrap", "--unshare-all", "--share-net", "--die-with-parent", "--clearenv",
         "--setenv", "HTTPS_PROXY", proxy,
         "--ro-bind", os.path.join(etc, "hosts"), "/etc/hosts",
         "--ro-bind", os.path.join(etc, "resolv.conf"), "/etc/resolv.conf",
         *binds, "--chdir", "/", *command]
os.execvp(bwrap[0], bwrap)
)";

std::vector<std::string> in_empty_root() {
  return {VASK_PYTHON, "-c", kEmptyRoot, std::to_string(command_for("program").size())};
}

TEST(EmptyRootTest, TheProgramRunsWithNothingButItselfAndTheFilesOfItsNameResolution) {
#if !VASK_E2E_STATIC_PROGRAMS
  GTEST_SKIP() << "a program linked against shared libraries needs them in the root";
#endif
  const json status = {{"schema_version", 1}, {"repository", "o/r"}, {"run_id", 7},
                       {"run_number", 3},     {"status", "success"}, {"jobs", json::array()}};
  const json routes = scenario(
      {{route("status"), {json{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", status}}}}});
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    int exit_status;
  };
  const std::vector<Case> cases = {
      {"help", production_program(), {"--help"}, 0},
      {"a usage error", production_program(), {"status", "--interval", "0"}, 2},
      {"a request", e2e_program(), {"status", "--repo", "o/r", "--json"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outside = run_vask(routes, {.args = c.args, .program = c.program});
    const Outcome inside = run_vask(routes, {.args = c.args, .program = c.program, .wrapper = in_empty_root()});
    EXPECT_EQ(outside.exit_status, c.exit_status);
    expect_outcome(inside, outside.exit_status, outside.out, outside.err);
    EXPECT_EQ(inside.requests().size(), outside.requests().size());
  }
  // The request's answer, as the user sees it.
  const Outcome request = run_vask(routes, {.args = {"status", "--repo", "o/r", "--json"}, .wrapper = in_empty_root()});
  expect_outcome(request, 0, status.dump() + "\n", "");
  ASSERT_EQ(request.requests().size(), 1u);
  EXPECT_EQ(request.requests()[0]["path"], route("status"));
  EXPECT_EQ(request.requests()[0]["query"], "repo=o%2Fr");
}

}  // namespace
}  // namespace vask::e2e
