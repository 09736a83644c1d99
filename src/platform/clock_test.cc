#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vask::platform {
namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

// The polling loops rely on a sleep never ending before its time, or a
// watch's interval and time limit would be cut short. The time is taken from
// the standard library's clock, not from the clock under test.
TEST(SystemClock, SleepsAtLeastTheWholeDuration) {
  Clock& clock = system_clock();
  for (const auto duration : {microseconds(1), microseconds(1500), microseconds(20000)}) {
    const auto started = steady_clock::now();
    clock.sleep_for(duration);
    EXPECT_GE(steady_clock::now() - started, duration);
  }
}

// A deadline already passed leaves nothing to wait for: an hour in the past
// returns at once instead of being taken for a very long sleep.
TEST(SystemClock, ANegativeDurationReturnsAtOnce) {
  const auto started = steady_clock::now();
  system_clock().sleep_for(-std::chrono::duration_cast<microseconds>(std::chrono::hours(1)));
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(1));
}

// now() is the monotonic time the loops measure their limits in.
TEST(SystemClock, NowFollowsTheMonotonicClock) {
  Clock& clock = system_clock();
  const auto before = steady_clock::now();
  const auto at = clock.now();
  const auto after = steady_clock::now();
  EXPECT_LE(before, at);
  EXPECT_LE(at, after);
}

}  // namespace
}  // namespace vask::platform
