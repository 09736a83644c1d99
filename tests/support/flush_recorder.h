#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace vask::testing {

// A stream buffer that records what had been written each time the stream
// was flushed. Given a `failing_flush`, that flush (counted from 1) and every
// later one fail instead, as standard output does on a full disk or a closed
// pipe, and record nothing.
class FlushRecorder final : public std::stringbuf {
 public:
  explicit FlushRecorder(std::size_t failing_flush = 0) : failing_flush_(failing_flush) {}

  // What had been written at each successful flush.
  std::vector<std::string> flushed;
  // How many flushes failed.
  std::size_t failed = 0;

 protected:
  int sync() override {
    if (failing_flush_ != 0 && flushed.size() + failed + 1 >= failing_flush_) {
      ++failed;
      return -1;
    }
    flushed.push_back(str());
    return 0;
  }

 private:
  std::size_t failing_flush_;
};

}  // namespace vask::testing
