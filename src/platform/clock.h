#pragma once

#include <chrono>

namespace vask::platform {

// Monotonic time and a blocking sleep, injected into the polling loops so
// tests can drive them with a fake that advances time instead of sleeping.
class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::microseconds duration) = 0;
};

// The process's real monotonic clock.
Clock& system_clock();

}  // namespace vask::platform
