#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vask::platform {
namespace {

// The polling loops rely on a sleep never ending before its time, or a
// watch's interval and time limit would be cut short.
TEST(SystemClock, SleepsAtLeastTheWholeDuration) {
  Clock& clock = system_clock();
  for (const auto duration : {std::chrono::microseconds(1), std::chrono::microseconds(1500),
                              std::chrono::microseconds(20000)}) {
    const auto started = std::chrono::steady_clock::now();
    clock.sleep_for(duration);
    EXPECT_GE(std::chrono::steady_clock::now() - started, duration);
  }
  clock.sleep_for(std::chrono::microseconds(-5));  // nothing to wait for
}

}  // namespace
}  // namespace vask::platform
