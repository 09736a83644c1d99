/*
 * Runs real cmd.exe children through run_process and checks the exit status, both captured
 * streams, the changed environment and the timeout.
 */
#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "platform/process.h"

namespace vask::platform {
namespace {

// cmd.exe is on every Windows PATH; named without its extension it is found
// through PATHEXT.
TEST(RunProcessWin32, FindsTheProgramThroughPathAndPathext) {
  auto run = run_process({{"cmd", "/c", "exit 3"}});
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_EQ(run->exit_status, 3);
  EXPECT_EQ(run->signal, 0);

  // The lookup fails before any process is created, so the error holds the system's text for code
  // 2.
  auto missing = run_process({{"vask-no-such-program"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, os_error_text(2));  // ERROR_FILE_NOT_FOUND
}

TEST(RunProcessWin32, CapturesBothStreamsWithTheChangedEnvironment) {
  // echo keeps the space before "1>&2", hence "to-error " below; the "&" directly after the
  // variable leaves no such space.
  ProcessSpec spec{{"cmd", "/c", "echo %VASK_PROBE%& echo to-error 1>&2"}};
  spec.env_set = {{"VASK_PROBE", "probe value"}};
  auto run = run_process(spec);
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_EQ(run->out, "probe value\r\n");
  EXPECT_EQ(run->err, "to-error \r\n");
  EXPECT_EQ(run->exit_status, 0);
}

TEST(RunProcessWin32, TimesOutAndEndsTheProgram) {
  ProcessSpec spec{{"cmd", "/c", "ping -n 30 127.0.0.1"}};
  spec.timeout = std::chrono::milliseconds(300);
  auto run = run_process(spec);
  ASSERT_TRUE(run.ok()) << run.error().message;
  EXPECT_TRUE(run->timed_out);
}

}  // namespace
}  // namespace vask::platform
