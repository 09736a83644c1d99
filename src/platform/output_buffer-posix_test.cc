#include "platform/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>


namespace vask::platform {
namespace {

// What a run of `write` over the real standard output left behind.
struct Written {
  bool stream_good = false;
  std::optional<WriteFailure> failure;
};

// Points the process's standard output at `fd` while `write` runs with a
// fresh OutputBuffer, then puts it back. Nothing may be checked in between:
// the test framework prints to the same descriptor.
template <class Write>
Written with_standard_output_on(int fd, Write write) {
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  Written result;
  {
    OutputBuffer buffer;
    std::ostream out(&buffer);
    write(out);
    out.flush();
    result.stream_good = out.good();
    result.failure = buffer.failure();
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return result;
}

TEST(OutputBuffer, RemembersWhyAWriteFailedAndFailsEveryLaterOne) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  bool later_write_failed = false;
  const Written written = with_standard_output_on(full, [&](std::ostream& out) {
    out << "lost\n" << std::flush;
    out.clear();
    out << "also lost\n";
    out.flush();
    later_write_failed = !out;
  });
  close(full);
  EXPECT_FALSE(written.stream_good);
  EXPECT_TRUE(later_write_failed);
  ASSERT_TRUE(written.failure.has_value());
  EXPECT_EQ(written.failure->text, "No space left on device (os error 28)");
  EXPECT_FALSE(written.failure->reader_gone);
}

TEST(OutputBuffer, AClosedPipeIsAReaderThatWentAwayNotASignal) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  report_closed_pipes_as_write_errors();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const Written written = with_standard_output_on(ends[1], [](std::ostream& out) { out << "nobody reads this\n"; });
  close(ends[1]);
  sigaction(SIGPIPE, &before, nullptr);
  EXPECT_FALSE(written.stream_good);
  ASSERT_TRUE(written.failure.has_value());
  EXPECT_TRUE(written.failure->reader_gone);
  EXPECT_EQ(written.failure->text, "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace vask::platform
