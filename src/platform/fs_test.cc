#include "platform/fs.h"

#include <gtest/gtest.h>

namespace vask::platform {
namespace {

// Where a file given by the user lands: a bare name in the current directory.
TEST(ContainingDirectory, IsTheDirectoryPartOrTheCurrentDirectory) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"job.log", "."}, {"", "."},          {"./job.log", "."}, {"out/job.log", "out"},
      {"a//b", "a"},    {"/job.log", "/"}, {"/a/b/c", "/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(containing_directory(c.path), c.directory) << c.path;
}

}  // namespace
}  // namespace vask::platform
