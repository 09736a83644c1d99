#include "platform/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/temp_dir.h"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process with the interrupt clean-up installed (it
// ends the process, so it cannot run in the test program itself) and
// returns the child's exit status, or -1 when a signal killed it.
int in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    install_interrupt_cleanup();
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The signal arrives after the file exists and before its path is
// registered: whether the command's own thread or another thread of the
// process receives it, the process ends only once the path is registered,
// and the file goes with it.
TEST(InterruptsHeld, ASignalBetweenCreatingAFileAndRegisteringItStillRemovesIt) {
  for (bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread ? "received by another thread" : "received by the command's thread");
    testing::TempDir dir;
    const std::string path = (dir.path() / ".tmpABCdef").string();
    const int status = in_child([&] {
      // Started before the hold, it keeps the signals unblocked and so
      // takes one sent to the process while the command's thread holds it.
      if (other_thread) std::thread([] {
          for (;;) ::pause();
        }).detach();
      InterruptsHeld held;
      ::close(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600));
      if (other_thread) {
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      } else {
        ::raise(SIGTERM);
      }
      set_interrupt_cleanup_path(path.c_str());
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
}  // namespace vask::platform
