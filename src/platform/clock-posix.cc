/*
 * Serves steady-clock time and a blocking nanosleep through one shared object, built on the first
 * call of system_clock().
 */
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace vask::platform {
namespace {

class SystemClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }

  void sleep_for(std::chrono::microseconds duration) override {
    if (duration.count() <= 0) return;
    timespec request{};
    // The split keeps tv_nsec below one second, as nanosleep requires: 1500000 microseconds become
    // 1 s and 500000000 ns.
    request.tv_sec = static_cast<time_t>(duration.count() / 1000000);
    request.tv_nsec = static_cast<long>((duration.count() % 1000000) * 1000);
    // Sleep the whole duration even when a signal interrupts it.
    while (nanosleep(&request, &request) == -1 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vask::platform
