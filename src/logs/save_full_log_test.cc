/*
 * Drives the log save from parsed options to real files in a temporary directory, with scripted
 * HTTP answers. The fixture is itself the command harness, so a test sets the terminal, clock and
 * answers as members, calls the shared runner, and then inspects the returned failure text, the
 * streams, the recorded requests and the directory. Listing the directory matters after a failure,
 * because a staged file left behind would show there.
 */
#include "logs/save_full_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/fs.h"
#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/files_on_disk.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"
#include "support/parsed_options.h"

namespace vask::logs {
namespace {

namespace fs = std::filesystem;
using vask::testing::read_file;

constexpr const char* kBase = testing::kTestApiBase;
// `tail=1000` is sent even when the whole log is saved; `format=text` is what asks for the log as
// text.
const std::string kLogUrl = std::string(kBase) + "logs?repo=o%2Fr&tail=1000&job_id=7&format=text";
// 512 * 1024 * 1024, written out here so that a changed limit in the command fails the boundary
// tests.
constexpr std::uint64_t kLargest = 536870912;

// Sorted because directory iteration has no defined order.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

testing::ScriptedResponse log_response(std::string body, std::string content_type = "text/plain; charset=utf-8") {
  testing::ScriptedResponse r;
  r.url = kLogUrl;
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.body = std::move(body);
  return r;
}

class SaveFullLog : public ::testing::Test, public testing::CommandHarness {
 protected:
  SaveFullLog() { columns = 80; }

  // Runs `vask-ci logs -r o/r --job <job> --output <output>` with the
  // scripted answers; the result's failure text is empty on success.
  std::string run(const std::string& output, std::deque<testing::ScriptedResponse> script, std::int64_t job = 7) {
    // Answers go to the fixture's one fake transport, and the output streams are shared too, so a
    // test that calls this several times accumulates requests and output.
    for (auto& answer : script) fake->add(std::move(answer));
    command::CommandEnv command_env = env();
    auto options = testing::parsed_options<cli::Logs>(
        {"logs", "-r", "o/r", "--job", std::to_string(job), "--output", output});
    auto result = save_full_log(options, *options.output, command_env);
    EXPECT_TRUE(fake->unused().empty());
    return result.ok() ? "" : result.error().message;
  }

  testing::TempDir tmp;
};

TEST_F(SaveFullLog, StoresTheBodyAndReportsThePathAsTyped) {
  // The working directory belongs to the whole process, so it is restored before the assertions; a
  // failed `ASSERT_` would leave the test early.
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  auto response = log_response("line 1\nline 2\n");
  // Pieces of 3 bytes do not line up with the 14-byte body or its lines, so the file is right only
  // if they are joined in order.
  response.chunk = 3;
  const std::string failure = run("job.log", {response});
  fs::current_path(old);

  EXPECT_EQ(failure, "");
  EXPECT_EQ(out.str(), "job.log (14 bytes)\n");
  EXPECT_EQ(read_file(tmp.path() / "job.log"), "line 1\nline 2\n");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"job.log"});
  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(testing::sent(fake->requests()[0]), testing::transfer_request(kLogUrl));
}

TEST_F(SaveFullLog, ATerminalSeesProgressThatIsErasedBeforeTheResultLine) {
  terminal = true;
  // In 8192-byte pieces the 100000 bytes take 13 reads, and the ticking clock gives the updates
  // different times without real waiting.
  clock.set_tick(std::chrono::milliseconds(30));
  auto response = log_response("");
  response.generated_size = 100000;
  response.chunk = 8192;
  const std::string output = (tmp.path() / "job.log").string();
  EXPECT_EQ(run(output, {response}), "");
  EXPECT_EQ(out.str(), output + " (100000 bytes)\n");
  const std::string shown = err.str();
  EXPECT_EQ(shown.rfind("\r" + output + "  ", 0), 0u) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  // These 11 characters are carriage return, cursor right, erase to the end of the screen,
  // carriage return and erase to the end of the line. They have to come last, or progress text
  // would remain on the terminal.
  EXPECT_EQ(shown.substr(shown.size() - 11), "\r\x1b[C\x1b[J\r\x1b[K");
}

TEST_F(SaveFullLog, EmptyBodyGivesAnEmptyFile) {
  const std::string path = (tmp.path() / "sub.log").string();
  EXPECT_EQ(run(path, {log_response("", "text/plain")}), "");
  EXPECT_EQ(out.str(), path + " (0 bytes)\n");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// The type must pass a case-sensitive prefix test and a character filter: `text/plainly` passes
// and `Text/plain` fails, while a TAB is allowed where 0x01 or a non-ASCII byte is not. A missing
// header is refused as well.
TEST_F(SaveFullLog, OnlyPlainTextIsAcceptedAndNothingIsCreatedOtherwise) {
  const struct {
    std::optional<std::string> content_type;
    bool accepted;
  } cases[] = {
      {"text/plain", true},
      {"text/plain; charset=utf-8", true},
      {"text/plainly", true},
      {"text/plain;\tcharset=utf-8", true},
      {"Text/plain", false},
      {"TEXT/PLAIN", false},
      {"text/html", false},
      {"application/json", false},
      {"text/plai", false},
      {" text/plain", false},
      {"text/plain; charset=\xC3\xBC", false},
      {"text/plain\x01", false},
      {std::nullopt, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type.value_or("(none)"));
    auto response = log_response("log");
    response.headers.clear();
    if (c.content_type) response.headers.push_back({"content-type", *c.content_type});
    const fs::path path = tmp.path() / ("out" + std::to_string(n++));
    const std::string failure = run(path.string(), {response});
    if (c.accepted) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(read_file(path), "log");
      // Removed so that the emptiness check below also works for accepted cases, where it would
      // reveal a leftover temporary file.
      fs::remove(path);
    } else {
      EXPECT_EQ(failure, "ログ以外の応答を拒否しました");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
}

TEST_F(SaveFullLog, StatusOutsideSuccessNamesTheCodeAndItsReason) {
  const std::pair<long, std::string> cases[] = {
      {404, "ログを取得できません (HTTP 404 Not Found)"},
      {302, "ログを取得できません (HTTP 302 Found)"},
      {503, "ログを取得できません (HTTP 503 Service Unavailable)"},
      {599, "ログを取得できません (HTTP 599 <unknown status code>)"},
  };
  for (const auto& [status, message] : cases) {
    // The plain-text type leaves the status as the only ground for refusal. The message inside the
    // JSON body does not reach the error text.
    auto response = log_response("{\"error\":{\"message\":\"x\"}}", "text/plain");
    response.status = status;
    EXPECT_EQ(run((tmp.path() / "x.log").string(), {response}), message);
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(SaveFullLog, ExistingFileIsKeptAndNoTemporaryFileRemains) {
  const fs::path path = tmp.path() / "job.log";
  std::ofstream(path) << "mine";
  // The conflict is found when the staged file is placed, after the body was copied; the existing
  // content survives and the staged file is removed.
  EXPECT_EQ(run(path.string(), {log_response("server log")}), testing::exists_failure());
  EXPECT_EQ(read_file(path), "mine");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"job.log"});
  EXPECT_EQ(out.str(), "");
}

// Nothing opens the output path itself, so a FIFO there cannot make the
// save hang; a directory, a FIFO or a dangling link is refused like a file.
TEST_F(SaveFullLog, DirectoryFifoOrDanglingLinkAtTheOutputIsKeptAndNeverHangs) {
  const fs::path path = tmp.path() / "job.log";
  for (const char* what : {"directory", "fifo", "dangling link"}) {
    if (what == std::string("fifo") && !testing::file_system_has_fifos()) continue;
    if (what == std::string("dangling link") && !testing::can_make_symlinks()) continue;
    SCOPED_TRACE(what);
    // Clears what the previous case left; a path that does not exist is no error here.
    fs::remove_all(path);
    if (what == std::string("directory")) fs::create_directory(path);
    if (what == std::string("fifo")) ASSERT_TRUE(testing::make_fifo(path));
    if (what == std::string("dangling link")) fs::create_symlink(tmp.path() / "nowhere", path);
    EXPECT_EQ(run(path.string(), {log_response("server log")}), testing::exists_failure());
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"job.log"});
    EXPECT_TRUE(what != std::string("fifo") || fs::is_fifo(path));
    EXPECT_TRUE(what != std::string("directory") || fs::is_directory(path));
    EXPECT_TRUE(what != std::string("dangling link") || fs::is_symlink(path));
  }
  EXPECT_EQ(out.str(), "");
}

// The directory is first needed after the response head was accepted, so one request has already
// been sent when creating the temporary file fails. The message names that file: `.tmp` followed
// by six letters or digits that vary, hence the pattern instead of a fixed text.
TEST_F(SaveFullLog, MissingDirectoryIsFoundAfterTheResponseHead) {
  const std::string dir = (tmp.path() / "missing").string();
  const std::string failure = run(dir + "/job.log", {log_response("log")});
  EXPECT_EQ(fake->requests().size(), 1u);
  const std::string prefix = testing::missing_directory_failure() + " at path \"" + testing::escaped_path(dir) +
                             testing::escaped_path(std::string(1, platform::path_separator())) + ".tmp";
  ASSERT_EQ(failure.substr(0, prefix.size()), prefix) << failure;
  EXPECT_TRUE(std::regex_match(failure.substr(prefix.size()), std::regex(R"([A-Za-z0-9]{6}")"))) << failure;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(SaveFullLog, ReadFailureLeavesNothingBehind) {
  // The staged file already exists when the body is read, so this error has to remove it.
  auto response = log_response("partial");
  response.body_error = "connection reset";
  EXPECT_EQ(run((tmp.path() / "job.log").string(), {response}), "connection reset");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Job 0 is refused before the URL is fetched, hence the empty script.
TEST_F(SaveFullLog, JobBelowOneFailsBeforeAnyRequest) {
  EXPECT_EQ(run((tmp.path() / "job.log").string(), {}, 0), "ジョブIDは1以上で指定してください");
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(SaveFullLog, ExactlyTheLargestLogIsStored) {
  const fs::path path = tmp.path() / "big.log";
  auto response = log_response("");
  response.generated_size = kLargest;
  EXPECT_EQ(run(path.string(), {response}), "");
  EXPECT_EQ(out.str(), path.string() + " (536870912 bytes)\n");
  EXPECT_EQ(fs::file_size(path), kLargest);
  std::ifstream in(path, std::ios::binary);
  // Comparing the last four bytes with those generated for the same positions shows that the end
  // of the file was neither lost nor shifted.
  in.seekg(static_cast<std::streamoff>(kLargest - 4));
  char tail[4];
  in.read(tail, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tail[i], testing::generated_byte(kLargest - 4 + i));
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"big.log"});
}

// At 536870913 bytes the copy reports the limit as passed, and the early return removes the staged
// file. Together with the test above, this pins the limit as inclusive.
TEST_F(SaveFullLog, OneByteMoreIsRefusedAndLeavesNothing) {
  auto response = log_response("");
  response.generated_size = kLargest + 1;
  EXPECT_EQ(run((tmp.path() / "big.log").string(), {response}), "ログが512MiBを超えています");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vask::logs
