#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
  // A service that hangs up mid-exchange must show as a failed read, not
  // kill the test binary.
  signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
