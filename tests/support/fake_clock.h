#pragma once

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace vask::testing {

// A clock that never sleeps: sleep_for records the duration and advances
// now(), so loop tests assert exact intervals and deadlines instantly.
class FakeClock final : public platform::Clock {
 public:
  time_point now() override {
    const time_point reading = now_;
    now_ += tick_;
    return reading;
  }
  void sleep_for(std::chrono::microseconds d) override {
    sleeps_.push_back(d);
    now_ += d;
  }
  // Simulates time spent outside sleeps (a slow request).
  void advance(std::chrono::microseconds d) { now_ += d; }
  // Makes every reading advance time by `tick`, as a slow transfer would.
  void set_tick(std::chrono::microseconds tick) { tick_ = tick; }
  const std::vector<std::chrono::microseconds>& sleeps() const { return sleeps_; }

 private:
  time_point now_{std::chrono::hours(1000)};
  std::chrono::microseconds tick_{0};
  std::vector<std::chrono::microseconds> sleeps_;
};

}  // namespace vask::testing
