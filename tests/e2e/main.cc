#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "under_emulator.h"
#include "under_wine.h"

int main(int argc, char** argv) {
  // A service that hangs up mid-exchange must show as a failed read, not
  // kill the test binary.
  signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  for (const std::string& left_out : {vask::e2e::left_out_filter(), vask::e2e::emulated_left_out_filter()}) {
    if (left_out.empty()) continue;
    std::string filter = ::testing::GTEST_FLAG(filter);
    // "-A:B" adds to the negative part of a filter that has one already.
    filter += filter.find('-') == std::string::npos ? left_out : ":" + left_out.substr(1);
    ::testing::GTEST_FLAG(filter) = filter;
  }
  return RUN_ALL_TESTS();
}
