#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/clock.h"

namespace vask::text {

// One line of transfer progress on a terminal, rewritten in place: what is
// fetched, bytes so far, the total and percentage when known, the rate and
// the time left. Redrawn at most every 100 ms and never wider than the
// terminal; a disabled line writes nothing at all, so piped output keeps
// exactly the bytes of the result lines.
class ProgressLine {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // `columns` reports the terminal's current width (0 when unknown); it is
  // asked at every redraw so a resized terminal gets a fitting line.
  ProgressLine(std::ostream& err, bool enabled, platform::Clock& clock,
               std::function<std::size_t()> columns);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Starts a transfer; `label` is shown as given (filter server texts first).
  void start(std::string label, std::optional<std::uint64_t> total);
  // Reports the bytes transferred so far.
  void update(std::uint64_t bytes) {
    if (enabled_) maybe_redraw(bytes);
  }
  // Erases the line, if one is shown, before a result line or a failure.
  void clear();

  // The text of the line for a given state, fitted to `columns`. Drawing
  // calls it with the clock's time; it is public for its tests, which give
  // any state without driving a clock.
  static std::string format(const std::string& label, std::uint64_t bytes,
                            std::optional<std::uint64_t> total, std::chrono::microseconds elapsed,
                            std::size_t columns);

 private:
  void maybe_redraw(std::uint64_t bytes);

  std::ostream& err_;
  bool enabled_;
  platform::Clock& clock_;
  std::function<std::size_t()> columns_;
  std::string label_;
  std::optional<std::uint64_t> total_;
  platform::Clock::time_point started_{};
  platform::Clock::time_point last_draw_{};
  bool shown_ = false;
};

}  // namespace vask::text
