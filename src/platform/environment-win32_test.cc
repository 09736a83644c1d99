#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/environment.h"

namespace vask::platform {
namespace {

bool in_process_block(const wchar_t* name) {
  wchar_t value[16];
  return GetEnvironmentVariableW(name, value, 16) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// A library reads the C library's copy (getenv), a child the process's
// block: the variable is gone from both.
TEST(RemoveEnvironmentVariableWin32, GoneFromBothCopies) {
  ASSERT_EQ(_putenv_s("VASK_REMOVE_ME", "secret"), 0);
  ASSERT_NE(getenv("VASK_REMOVE_ME"), nullptr);
  ASSERT_TRUE(in_process_block(L"VASK_REMOVE_ME"));

  const auto removed = remove_environment_variable("VASK_REMOVE_ME");
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_EQ(getenv("VASK_REMOVE_ME"), nullptr);
  EXPECT_FALSE(in_process_block(L"VASK_REMOVE_ME"));

  // Removing what is not there is no failure.
  EXPECT_TRUE(remove_environment_variable("VASK_REMOVE_ME").ok());
}

TEST(RemoveEnvironmentVariableWin32, ANameThatCannotBeAVariableFails) {
  for (const char* name : {"", "A=B", "=C:"}) {
    SCOPED_TRACE(name);
    const auto removed = remove_environment_variable(name);
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().message.find(" (os error 87)"), std::string::npos) << removed.error().message;
  }
}

}  // namespace
}  // namespace vask::platform
