#include "platform/clock.h"

#include <thread>

namespace vask::platform {
namespace {

class SystemClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }

  // A system sleep may end early (a signal, or a timer that counts whole
  // milliseconds), so sleep again until the whole duration has passed.
  void sleep_for(std::chrono::microseconds duration) override {
    const time_point deadline = now() + duration;
    for (time_point at = now(); at < deadline; at = now()) std::this_thread::sleep_for(deadline - at);
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vask::platform
