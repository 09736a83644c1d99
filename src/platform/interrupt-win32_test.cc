#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "platform/interrupt-win32.h"
#include "platform/interrupt.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;

// The exit status Windows gives a program that Ctrl+C ends.
const int kInterrupted = static_cast<int>(0xC000013A);
const char kDirVariable[] = "VASK_INTERRUPT_TEST_DIR";

// A death test's statement runs in a new copy of this program that runs the
// test again from its start, so the directory is chosen once, by the test
// that watches, and handed to that copy through the environment.
class SharedDir {
 public:
  SharedDir() {
    if (const char* inherited = std::getenv(kDirVariable)) {
      path_ = inherited;
    } else {
      own_.emplace();
      path_ = own_->path();
    }
    handed_down_.emplace(kDirVariable, path_.string());
  }
  const fs::path& path() const { return path_; }

 private:
  std::optional<testing::TempDir> own_;
  fs::path path_;
  std::optional<testing::ScopedEnv> handed_down_;
};

// Creates the temporary file as a command does (open, partly written and
// registered for removal), and returns it still open.
File pending_file(const std::string& path) {
  auto created = create_file_exclusive(path);
  if (!created || !created->has_value()) std::exit(3);
  if (!(*created)->write_all("partial").ok()) std::exit(3);
  set_interrupt_cleanup_path(path.c_str());
  return std::move(**created);
}

// Wine gives these tests no console and cannot send them a console event,
// so the handler is called as the system calls it: on a thread of its own.
void deliver(DWORD event) { std::thread([event] { win32::on_console_event(event); }).join(); }

TEST(ConsoleEventWin32, RemovesThePendingFileAndEndsWithTheInterruptStatus) {
  const struct {
    const char* what;
    DWORD event;
  } cases[] = {
      {"Ctrl+C", CTRL_C_EVENT},
      {"Ctrl+Break", CTRL_BREAK_EVENT},
      {"closed console window", CTRL_CLOSE_EVENT},
  };
  SharedDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir.path() / (std::string(".tmp") + std::to_string(c.event) + "xxxxx")).string();
    EXPECT_EXIT(
        {
          install_interrupt_cleanup();
          File file = pending_file(path);
          deliver(c.event);
          std::exit(4);
        },
        ::testing::ExitedWithCode(kInterrupted), "");
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The event arrives after the file exists and before its path is
// registered: the handler waits, and the end of the hold ends the process
// with the file removed.
TEST(ConsoleEventWin32, AnEventDuringAHoldTakesEffectWhenItEndsAndStillRemovesTheFile) {
  SharedDir dir;
  const std::string path = (dir.path() / ".tmpABCdef").string();
  EXPECT_EXIT(
      {
        install_interrupt_cleanup();
        std::optional<File> file;
        {
          InterruptsHeld held;
          auto created = create_file_exclusive(path);
          if (!created || !created->has_value()) std::exit(3);
          file = std::move(**created);
          std::thread([] { win32::on_console_event(CTRL_C_EVENT); }).detach();
          Sleep(200);
          set_interrupt_cleanup_path(path.c_str());
        }
        std::exit(4);
      },
      ::testing::ExitedWithCode(kInterrupted), "");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vask::platform
