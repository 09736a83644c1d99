#include "platform/output_buffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/files_on_disk.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"

namespace vask::platform {
namespace {

TEST(OutputBuffer, WritesEverythingInOrderAcrossItsBuffer) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.txt";
  const std::string small(10000, 's');
  const std::string large(100000, 'L');
  bool stream_good = false;
  std::optional<WriteFailure> failure;
  // Nothing may be checked inside: the test framework prints to the same
  // standard output.
  testing::with_standard_output_in_file(path, [&] {
    OutputBuffer buffer;
    std::ostream out(&buffer);
    out << "a" << small << 'c' << small << large << std::flush << "end\n";
    out.flush();
    stream_good = out.good();
    failure = buffer.failure();
  });
  EXPECT_TRUE(stream_good);
  EXPECT_FALSE(failure.has_value());
  EXPECT_EQ(testing::read_file(path), "a" + small + "c" + small + large + "end\n");
}

}  // namespace
}  // namespace vask::platform
