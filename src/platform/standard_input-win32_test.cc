#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/standard_input.h"

namespace vask::platform {
namespace {

// A program started without standard input (no handle, or an invalid one)
// finds it empty, as a closed descriptor reads on Linux.
TEST(StandardInputWin32, AMissingHandleReadsAsEmpty) {
  const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  for (HANDLE missing : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    SetStdHandle(STD_INPUT_HANDLE, missing);
    const Result<std::string> read = read_standard_input(100);
    SetStdHandle(STD_INPUT_HANDLE, saved);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, "");
  }
}

}  // namespace
}  // namespace vask::platform
