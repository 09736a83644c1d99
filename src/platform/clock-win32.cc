#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/clock.h"

namespace vask::platform {
namespace {

class SystemClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }

  void sleep_for(std::chrono::microseconds duration) override {
    if (duration.count() <= 0) return;
    // Sleep counts whole milliseconds and may wake early by a tick, so sleep
    // again until the whole duration has passed.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      Sleep(static_cast<DWORD>(left.count()));
    }
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vask::platform
