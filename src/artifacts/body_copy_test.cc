#include "artifacts/body_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/files_on_disk.h"
#include "support/temp_dir.h"

namespace vask::artifacts {
namespace {

// A body of `size` bytes ("0123456789" repeated) that hands out whatever
// is asked for and counts how much was taken.
class CountingBody final : public api::BodyReader {
 public:
  explicit CountingBody(std::uint64_t size) : size_(size) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - taken_));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>('0' + (taken_ + i) % 10);
    taken_ += n;
    return n;
  }
  std::uint64_t taken() const { return taken_; }

 private:
  std::uint64_t size_;
  std::uint64_t taken_ = 0;
};

std::string body_bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('0' + i % 10);
  return bytes;
}

// The limit decides how much is read, not only how much is kept: an
// over-long body is read one byte past the limit and no further, and that
// last chunk never reaches the file.
TEST(CopyBody, StopsOneBytePastTheLimitWithoutWritingThatChunk) {
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t limit, body;
    std::size_t chunk;
    std::uint64_t written;
    bool longer;
    std::uint64_t read;
  } cases[] = {
      {10, 10, 4, 10, false, 10},   {10, 11, 4, 8, true, 11},         {10, 100000, 4, 8, true, 11},
      {0, 0, 4, 0, false, 0},       {0, 5, 4, 0, true, 1},            {12, 8, 4, 8, false, 8},
      {kNoLimit, 100, 64, 100, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", body " + std::to_string(c.body));
    testing::TempDir dir;
    auto file = StagedFile::create_in(dir.str());
    ASSERT_TRUE(file.ok());
    CountingBody body(c.body);
    std::vector<std::uint64_t> totals;
    auto copied = copy_body(body, *file, c.chunk, c.limit, [&](std::string_view chunk, std::uint64_t total) {
      EXPECT_LE(chunk.size(), c.chunk);
      totals.push_back(total);
    });
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(copied->bytes, c.written);
    EXPECT_EQ(copied->longer_than_limit, c.longer);
    EXPECT_EQ(body.taken(), c.read);
    EXPECT_EQ(totals.empty() ? 0 : totals.back(), c.written);
    ASSERT_TRUE(file->sync().ok());
    ASSERT_TRUE(file->place((dir.path() / "out").string(), false).ok());
    EXPECT_EQ(testing::read_file(dir.path() / "out"), body_bytes(c.written));
  }
}

}  // namespace
}  // namespace vask::artifacts
