// Faults end to end: the connection cut mid-body, a stalled service, a full
// disk, an unwritable directory, a file appearing at the target while the
// tool downloads, and interrupts. Whatever happens, nothing is left behind:
// no ".tmp" file, no partial target, an existing file untouched.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/os_error.h"
#include "support/files_on_disk.h"
#include "writers.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;
using vask::testing::tree;

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The tool started in the background against `standin`, in `cwd`.
Result<std::unique_ptr<testing::BackgroundProcess>> start_tool(const StandIn& standin,
                                                               const std::vector<std::string>& args,
                                                               const std::string& cwd) {
  platform::ProcessSpec spec;
  spec.argv = command_for(e2e_program());
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.stdin_data = R"({"token":"e2e-token"})";
  spec.env_unset = proxy_variables();
  spec.env_set = tool_environment(standin);
  spec.cwd = cwd;
  return testing::start_process(spec);
}

std::string escape_regex(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The failure of creating or writing the temporary file in `dir`: the OS
// text for `code`, " at path " and the quoted path, `dir`/.tmp and six
// characters.
std::regex temp_file_failure(int code, const fs::path& dir) {
  return std::regex(escape_regex(platform::os_error_text(code) + " at path \"" + dir.string()) +
                    R"(/\.tmp[A-Za-z0-9]{6}"\n)");
}

TEST(FaultTest, ConnectionCutMidBodyLeavesNothingBehind) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    testing::TempDir work;
    fs::create_directories(work.path() / "out");
    Outcome outcome = run_vask(w.routes(json{{"generated", 100000}, {"cut_after", 40000}}),
                               {.args = w.args, .cwd = work.str()});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(same_bytes("standard error", "transfer closed with 60000 bytes remaining to read\n", outcome.err));
    EXPECT_EQ(tree(work.path()), w.left_on_failure);
  }
}

// The 60-second limit for the response head ends a stalled request. The
// time taken includes starting and stopping the stand-in (which waits up to
// 3 seconds for the stalled connection); the answer would come after 90.
TEST(FaultTest, SlowStallBeforeTheResponseHeadEndsAfterSixtySeconds) {
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome = run_vask(scenario({{route("status"), {json{{"delay", 90}, {"json", {{"schema_version", 1}}}}}}}),
                             {.args = {"status", "--repo", "o/r"}});
  const auto took = std::chrono::steady_clock::now() - started;
  expect_outcome(outcome, 1, "", "CIサービスへの接続に失敗しました\n");
  EXPECT_GE(took, std::chrono::seconds(60));
  EXPECT_LT(took, std::chrono::seconds(80));
}

TEST(FaultTest, NoSpaceLeftOnTheDeviceLeavesNothingBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; running as uid " << ::geteuid();
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    testing::TempDir work;
    const fs::path out = work.path() / "out";
    fs::create_directories(out);
    ASSERT_EQ(::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=64k"), 0)
        << "cannot mount a tmpfs: " << platform::os_error_text(errno);
    Outcome outcome = run_vask(w.routes(json{{"generated", 1 << 20}}), {.args = w.args, .cwd = work.str()});
    const std::vector<std::string> left = tree(out);
    ::umount(out.c_str());

    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "");
    const fs::path temp_dir = fs::path(w.target).parent_path() == "out" ? out : out / "dist";
    EXPECT_TRUE(std::regex_match(outcome.err, temp_file_failure(ENOSPC, temp_dir))) << outcome.err;
    EXPECT_EQ(left, w.name == "download" ? std::vector<std::string>{"dist/"} : std::vector<std::string>{});
  }
}

TEST(FaultTest, OutputDirectoryWithoutWritePermissionIsRefusedAtTheTemporaryFile) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    testing::TempDir work;
    const fs::path out = work.path() / "out";
    // The download's own directory exists already, so creating the temporary
    // file is the first write the tool tries.
    fs::create_directories(out / "dist");
    Invocation run{.args = w.args, .cwd = work.str()};
    testing::TempDir programs;
    if (::geteuid() == 0) {
      // Root writes anywhere; the tool runs as nobody in directories owned
      // by root instead. Nobody may not be able to read the build tree (a
      // checkout in a directory of mode 0700), which an emulator has to, so
      // it runs a copy of the program from a directory it can read.
      fs::permissions(work.path(), fs::perms(0755));
      fs::permissions(programs.path(), fs::perms(0755));
      run.program = (programs.path() / fs::path(e2e_program()).filename()).string();
      fs::copy_file(e2e_program(), run.program);
      run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    } else {
      fs::permissions(out, fs::perms(0555));
      fs::permissions(out / "dist", fs::perms(0555));
    }
    Outcome outcome = run_vask(w.routes(json{{"generated", 1000}}), run);
    fs::permissions(out, fs::perms(0755));
    fs::permissions(out / "dist", fs::perms(0755));

    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "");
    const fs::path temp_dir = fs::path(w.target).parent_path() == "out" ? out : out / "dist";
    EXPECT_TRUE(std::regex_match(outcome.err, temp_file_failure(EACCES, temp_dir))) << outcome.err;
    EXPECT_EQ(tree(work.path()), (std::vector<std::string>{"out/", "out/dist/"}));
  }
}

// Another process creates the target after the tool's own check: the
// non-replacing rename refuses, and the other file keeps its content.
TEST(FaultTest, FileCreatedAtTheTargetDuringTheTransferIsNeverReplaced) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    testing::TempDir work;
    fs::create_directories(work.path() / "out");
    const fs::path target = work.path() / w.target;
    Outcome outcome = run_vask(
        w.routes(json{{"generated", 1000}, {"create_file", {{"path", target.string()}, {"text", "theirs"}}}}),
        {.args = w.args, .cwd = work.str()});
    expect_outcome(outcome, 1, "", target_exists_text() + "\n");
    EXPECT_EQ(read_file(target.string()), "theirs");
    const std::vector<std::string> left = w.name == "download"
                                              ? std::vector<std::string>{"out/", "out/dist/", "out/dist/app.bin"}
                                              : std::vector<std::string>{"out/", "out/job.log"};
    EXPECT_EQ(tree(work.path()), left);
  }
}

// An interrupt during a slow body removes the temporary file before the
// process ends with 128 plus the signal number.
TEST(FaultTest, InterruptDuringATransferRemovesTheTemporaryFile) {
  for (const Writer& w : writers()) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(w.name + " " + strsignal(signal_number));
      testing::TempDir work;
      fs::create_directories(work.path() / "out/dist");
      StandIn standin(w.routes(json{{"generated", 10 << 20}, {"rate", 20000}}));
      ASSERT_TRUE(standin.running());
      auto tool = start_tool(standin, w.args, work.str());
      ASSERT_TRUE(tool.ok()) << tool.error().message;

      // Wait until the body is streaming into the temporary file.
      const fs::path temp_dir = (work.path() / w.target).parent_path();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool writing = false;
      while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(temp_dir)) {
          std::error_code ec;
          if (e.path().filename().string().rfind(".tmp", 0) == 0 && e.file_size(ec) > 0 && !ec) writing = true;
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(writing) << "no temporary file is being written";

      EXPECT_EQ((*tool)->signal_and_wait(signal_number), 128 + signal_number);
      EXPECT_EQ(tree(work.path()), (std::vector<std::string>{"out/", "out/dist/"}));
    }
  }
}

// A signal may land at any step of a download: also between creating a
// temporary file and naming it for removal, or between forgetting that name
// and renaming the file into place. Hundreds of empty files make those steps
// most of the tool's work; each run is cut at another moment, with each of
// the four signals in turn, and no run may leave a ".tmp" file behind.
TEST(FaultTest, InterruptsAmongManyEmptyFilesNeverLeaveATemporaryFile) {
  constexpr int kFiles = 400;
  constexpr int kRuns = 100;
  json artifacts = json::array();
  for (int i = 0; i < kFiles; ++i) {
    artifacts.push_back(
        {{"name", "dist"}, {"path", "f" + std::to_string(i)}, {"download_url", kDownloadUrl}, {"size_bytes", 0}});
  }
  StandIn standin(scenario({{route("status"), {json{{"json", {{"schema_version", 1}, {"artifacts", artifacts}}}}}},
                            {route("download/1/2/3"), {json{{"body", ""}}}}}));
  ASSERT_TRUE(standin.running());

  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::vector<std::string> left_behind;
  int interrupted = 0;
  for (int run = 0; run < kRuns; ++run) {
    testing::TempDir work;
    auto tool = start_tool(standin, {"download", "--repo", "o/r", "--dir", "out"}, work.str());
    ASSERT_TRUE(tool.ok()) << tool.error().message;
    // Once the first file is placed, the run goes on for a different while
    // each time, from none to most of the remaining files.
    const fs::path first = work.path() / "out/dist/f0";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(first) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(737 * (run % 10)) + std::chrono::microseconds(run * 13));
    const int signal_number = signals[run % 4];
    const int status = (*tool)->signal_and_wait(signal_number);
    if (status == 128 + signal_number) {
      ++interrupted;
    } else {
      EXPECT_EQ(status, 0) << "run " << run;  // finished before the signal
    }
    for (const std::string& entry : tree(work.path())) {
      const std::string name = fs::path(entry).filename().string();
      if (name.rfind(".tmp", 0) == 0) left_behind.push_back("run " + std::to_string(run) + ": " + entry);
    }
  }
  EXPECT_EQ(left_behind, std::vector<std::string>{});
  EXPECT_GE(interrupted, kRuns * 9 / 10) << "too few runs were cut short to show anything";
}

}  // namespace
}  // namespace vask::e2e
