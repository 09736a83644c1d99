#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/standard_input.h"

namespace vask::platform {
namespace {

using namespace std::chrono_literals;

// What read_standard_input made of a non-blocking pipe on descriptor 0
// whose writer sends `pieces` with a pause before each, then closes; and
// whether the pipe was still non-blocking afterwards.
struct FromPipe {
  Result<std::string> read;
  bool still_non_blocking = false;
};

FromPipe read_non_blocking_pipe(const std::vector<std::string>& pieces, std::size_t limit) {
  int ends[2];
  if (pipe(ends) != 0) return {CiError{"pipe", {}}};
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  const int saved = dup(STDIN_FILENO);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      std::this_thread::sleep_for(150ms);
      if (write(ends[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    std::this_thread::sleep_for(150ms);
    close(ends[1]);
  });
  FromPipe got{read_standard_input(limit)};
  writer.join();
  got.still_non_blocking = (fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) != 0;
  dup2(saved, STDIN_FILENO);
  close(saved);
  return got;
}

// A parent may write the document to a non-blocking pipe some time after
// starting the program: an empty pipe is waited on, not taken as an error
// or as the end, and the flags stay as the parent set them.
TEST(StandardInputPosix, ANonBlockingPipeIsReadToItsEnd) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a document in two late pieces", {R"({"token":)", R"("t"})" "\n"}, 100, R"({"token":"t"})" "\n"},
      {"nothing, then the end", {}, 100, ""},
      {"more than the limit stops at the limit", {"0123456789", "abcdef"}, 12, "0123456789ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FromPipe got = read_non_blocking_pipe(c.pieces, c.limit);
    ASSERT_TRUE(got.read.ok()) << got.read.error().message;
    EXPECT_EQ(*got.read, c.expected);
    EXPECT_TRUE(got.still_non_blocking);
  }
}

}  // namespace
}  // namespace vask::platform
