// The progress line as a person at a terminal sees it: the real program runs
// inside a tmux pane against a stand-in that sends its body slowly, and the
// pane's screen is read while the transfer runs and after it has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "text/display_width.h"

namespace vask::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vask::testing::tree;

// Shown before the program runs, as a shell would echo the command; it keeps
// the progress line off the pane's first row, as in real use.
constexpr std::string_view kPrompt = "$ vask ci";

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows without their trailing blanks (a terminal shows none), and
// without the empty rows at the bottom.
std::vector<std::string> shown_rows(const std::string& screen) {
  auto rows = lines_of(screen);
  for (auto& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string text_of(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

// One tmux server of its own (private socket, no configuration file) with
// one detached pane that runs the program through a small shell script.
class Pane {
 public:
  Pane(const StandIn& standin, const std::string& work, const std::vector<std::string>& args, int columns,
       int rows)
      : socket_(work + "/tmux.sock"), status_file_(work + "/status") {
    std::ofstream(work + "/token.json") << R"({"token":"e2e-token"})";
    std::string script = "cd " + quoted(work) + "\n";
    for (const auto& name : proxy_variables()) script += "unset " + name + "\n";
    for (const auto& [name, value] : tool_environment(standin)) script += "export " + name + "=" + quoted(value) + "\n";
    // Ctrl+C ends the program, not the script, so its status is still kept.
    script += "trap : INT\n";
    script += "printf '%s\\n' " + quoted(std::string(kPrompt)) + "\n";
    for (const auto& word : command_for(e2e_program())) script += quoted(word) + " ";
    for (const auto& arg : args) script += quoted(arg) + " ";
    script += "<token.json\n";
    script += "echo $? >status\n";
    // The pane stays open, so its final screen can still be read.
    script += "exec sleep 600\n";
    std::ofstream(work + "/run.sh") << script;
    started_ = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "sh",
                     work + "/run.sh"});
  }
  ~Pane() { tmux({"kill-server"}); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool started() const { return started_; }
  // The visible rows, as the terminal shows them.
  std::string screen() { return capture({"capture-pane", "-p"}); }
  // Everything the pane holds, scrolled-off rows included, with the rows a
  // long line wrapped onto joined again.
  std::string transcript() { return capture({"capture-pane", "-p", "-J", "-S", "-"}); }
  void resize(int columns) {
    EXPECT_TRUE(tmux({"resize-window", "-x", std::to_string(columns)})) << "resize";
  }
  // Types a key into the pane, as a person would ("C-c" for Ctrl+C).
  void send_key(const std::string& key) { EXPECT_TRUE(tmux({"send-keys", key})) << "send-keys " << key; }
  // The program's exit status, once it has ended.
  std::optional<int> exit_status() const {
    const std::string text = read_file(status_file_);
    if (text.empty()) return std::nullopt;
    return std::stoi(text);
  }

 private:
  bool tmux(std::vector<std::string> args, std::string* out = nullptr) {
    platform::ProcessSpec spec;
    spec.argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.timeout = 10s;
    auto result = platform::run_process(spec);
    if (!result) {
      ADD_FAILURE() << "cannot run tmux: " << result.error().message;
      return false;
    }
    if (result->exit_status != 0) {
      ADD_FAILURE() << "tmux " << args.front() << " failed: " << result->err;
      return false;
    }
    if (out != nullptr) *out = std::move(result->out);
    return true;
  }
  std::string capture(std::vector<std::string> args) {
    std::string out;
    tmux(std::move(args), &out);
    return out;
  }

  std::string socket_;
  std::string status_file_;
  bool started_ = false;
};

// Reads the screen every 20 ms until `done` accepts it or `limit` passes;
// returns the last screen read.
template <typename Done>
std::string wait_for_screen(Pane& pane, Done done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string screen;
  do {
    screen = pane.screen();
    if (done(screen)) return screen;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << "the screen never showed what was awaited; last screen:\n" << screen;
  return screen;
}

std::optional<int> wait_for_exit(Pane& pane) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!pane.exit_status() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  return pane.exit_status();
}

::testing::AssertionResult fits(const std::string& screen, std::size_t columns) {
  for (const auto& row : lines_of(screen)) {
    if (text::display_width(row) > columns) {
      return ::testing::AssertionFailure() << "a row is wider than " << columns << " columns: [" << row
                                           << "]\nscreen:\n" << screen;
    }
  }
  return ::testing::AssertionSuccess();
}

const std::string kAmount = R"([0-9.]+ (B|KiB|MiB))";

// A slow artifact: about five seconds for 1.5 MB.
constexpr int kArtifactSize = 1'500'000;
json slow_artifact_scenario() {
  const json status = {
      {"schema_version", 1},
      {"repository", "o/r"},
      {"run_id", 7},
      {"run_number", 3},
      {"artifacts",
       json::array({{{"name", "dist"},
                     {"path", "pkg/app.bin"},
                     {"size_bytes", kArtifactSize},
                     {"download_url", std::string(kApiBase) + "download/7/1/1"}}})},
  };
  return scenario({
      {route("status"), {{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", status}}}},
      {route("download/7/1/1"),
       {{{"headers", header_list({{"Content-Type", "application/octet-stream"}})},
         {"generated", kArtifactSize},
         {"rate", 300'000}}}},
  });
}

constexpr int kLogSize = 600'000;
json slow_log_scenario() {
  return scenario({{route("logs"),
                    {{{"headers", header_list({{"Content-Type", "text/plain; charset=utf-8"}})},
                      {"generated", kLogSize},
                      {"rate", 200'000}}}}});
}

TEST(TerminalTest, AnArtifactDownloadShowsProgressThatFitsAResizedPaneAndLeavesOnlyTheResultLine) {
  StandIn standin(slow_artifact_scenario());
  ASSERT_TRUE(standin.running());
  testing::TempDir work;
  const std::string dir = fs::canonical(work.path()).string();
  Pane pane(standin, dir, {"download", "--repo", "o/r", "--dir", "out"}, 100, 20);
  ASSERT_TRUE(pane.started());

  // At 100 columns the whole line fits: name / path, bytes of total,
  // percentage, rate and time left.
  const std::regex wide("dist / pkg/app\\.bin  " + kAmount + " / 1\\.4 MiB \\([0-9]+%\\)  " + kAmount +
                        "/s  残り [0-9]+:[0-9]{2}");
  std::string screen = wait_for_screen(pane, [&](const std::string& s) {
    auto rows = shown_rows(s);
    return rows.size() == 2 && std::regex_match(rows[1], wide);
  });
  EXPECT_EQ(shown_rows(screen).at(0), kPrompt);
  EXPECT_TRUE(fits(screen, 100));

  // Made narrower mid-transfer: the terminal reflows the old line; the next
  // drawing replaces all of it with one line that fits 40 columns.
  pane.resize(40);
  const std::regex narrow(kAmount + " / 1\\.4 MiB \\([0-9]+%\\)(  " + kAmount + "/s)?");
  screen = wait_for_screen(pane, [&](const std::string& s) {
    auto rows = shown_rows(s);
    return !rows.empty() && std::regex_match(rows.back(), narrow);
  });
  EXPECT_TRUE(fits(screen, 40));
  // Nothing of the wide line is left, on the screen or scrolled off it. The
  // transcript is a second read of the pane, so the figures may have moved
  // on since (or the transfer ended): only the prompt and one line remain.
  const std::vector<std::string> rows = shown_rows(pane.transcript());
  ASSERT_EQ(rows.size(), 2u) << text_of(rows);
  EXPECT_EQ(rows[0], kPrompt);
  const std::string target = dir + "/out/dist/pkg/app.bin";
  const std::regex finished(std::regex_replace(shown_path(target), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            " \\(1500000 bytes\\)");
  EXPECT_TRUE(std::regex_match(rows[1], narrow) || std::regex_match(rows[1], finished)) << rows[1];
  // Every later drawing fits as well.
  for (int i = 0; i < 10 && !pane.exit_status(); ++i) {
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fits(pane.screen(), 40));
  }

  EXPECT_EQ(wait_for_exit(pane), 0);
  EXPECT_TRUE(same_bytes("final pane", std::string(kPrompt) + "\n" + shown_path(target) + " (1500000 bytes)\n",
                         text_of(shown_rows(pane.transcript()))));
  EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(kArtifactSize));
}

TEST(TerminalTest, AWholeLogSaveShowsItsPathBytesAndRateThenOnlyTheResultLine) {
  StandIn standin(slow_log_scenario());
  ASSERT_TRUE(standin.running());
  testing::TempDir work;
  const std::string dir = fs::canonical(work.path()).string();
  Pane pane(standin, dir, {"logs", "--repo", "o/r", "--job", "4", "--output", "job.log"}, 80, 10);
  ASSERT_TRUE(pane.started());

  // The size of a log is not known beforehand: no total, no time left.
  const std::regex line("job\\.log  " + kAmount + "  " + kAmount + "/s");
  const std::string screen = wait_for_screen(pane, [&](const std::string& s) {
    auto rows = shown_rows(s);
    return rows.size() == 2 && std::regex_match(rows[1], line);
  });
  EXPECT_TRUE(fits(screen, 80));

  EXPECT_EQ(wait_for_exit(pane), 0);
  EXPECT_TRUE(same_bytes("final pane", std::string(kPrompt) + "\njob.log (600000 bytes)\n",
                         text_of(shown_rows(pane.transcript()))));
  EXPECT_EQ(fs::file_size(dir + "/job.log"), static_cast<std::uintmax_t>(kLogSize));
}

// Ctrl+C typed at the terminal mid-transfer: the temporary file goes, no
// partial target is left, and the program ends as an interrupted one does.
TEST(TerminalTest, CtrlCDuringADownloadRemovesTheTemporaryFile) {
  StandIn standin(slow_artifact_scenario());
  ASSERT_TRUE(standin.running());
  testing::TempDir work;
  const std::string dir = fs::canonical(work.path()).string();
  Pane pane(standin, dir, {"download", "--repo", "o/r", "--dir", "out"}, 100, 20);
  ASSERT_TRUE(pane.started());

  // Once the progress line shows bytes, they are being written to the
  // temporary file.
  const std::regex started("dist / pkg/app\\.bin  [1-9][0-9.]* (B|KiB|MiB) / .*");
  wait_for_screen(pane, [&](const std::string& s) {
    auto rows = shown_rows(s);
    return rows.size() == 2 && std::regex_match(rows[1], started);
  });
  std::vector<std::string> during = tree(dir + "/out");
  ASSERT_EQ(during.size(), 3u) << json(during).dump();
  EXPECT_TRUE(std::regex_match(during[2], std::regex("dist/pkg/\\.tmp[A-Za-z0-9]{6}"))) << during[2];

  pane.send_key("C-c");
  EXPECT_EQ(wait_for_exit(pane), ctrl_c_exit_status());
  EXPECT_EQ(tree(dir + "/out"), (std::vector<std::string>{"dist/", "dist/pkg/"}));
}

// Through pipes (the harness's usual way) the same slow transfers add nothing:
// standard error stays empty and standard output holds the result line alone.
TEST(TerminalTest, WithoutATerminalTheSlowTransfersPrintOnlyTheirResultLines) {
  testing::TempDir out;
  const std::string dir = fs::canonical(out.path()).string();
  Outcome download = run_vask(slow_artifact_scenario(), {.args = {"download", "--repo", "o/r", "--dir", dir}});
  expect_outcome(download, 0, shown_path(dir + "/dist/pkg/app.bin") + " (1500000 bytes)\n", "");

  Outcome log = run_vask(slow_log_scenario(), {.args = {"logs", "--repo", "o/r", "--job", "4", "--output", "job.log"}});
  expect_outcome(log, 0, "job.log (600000 bytes)\n", "");
}

}  // namespace
}  // namespace vask::e2e
