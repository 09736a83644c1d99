#include "text/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fake_clock.h"
#include "text/display_width.h"

namespace vask::text {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressLine, DisabledLineWritesNothing) {
  std::ostringstream err;
  testing::FakeClock clock;
  ProgressLine line(err, false, clock, [] { return std::size_t{80}; });
  line.start("a / b", 100);
  clock.advance(seconds(5));
  line.update(50);
  line.clear();
  EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndErasesItself) {
  std::ostringstream err;
  testing::FakeClock clock;
  ProgressLine line(err, true, clock, [] { return std::size_t{80}; });
  line.start("dist / app.bin", 4 * 1024 * 1024);
  line.update(1024);  // too early: nothing yet
  EXPECT_EQ(err.str(), "");
  clock.advance(milliseconds(1000));
  line.update(1024 * 1024);
  clock.advance(milliseconds(50));
  line.update(2 * 1024 * 1024);  // within 100 ms of the last drawing
  const std::string drawn = "\rdist / app.bin  1.0 MiB / 4.0 MiB (25%)  1.0 MiB/s  残り 0:03\x1b[J\r";
  EXPECT_EQ(err.str(), drawn);
  line.clear();
  EXPECT_EQ(err.str(), drawn + "\r\x1b[C\x1b[J\r\x1b[K");
  line.clear();  // nothing shown any more: nothing written
  EXPECT_EQ(err.str(), drawn + "\r\x1b[C\x1b[J\r\x1b[K");
}

TEST(ProgressLine, AQuickTransferShowsNothing) {
  std::ostringstream err;
  testing::FakeClock clock;
  {
    ProgressLine line(err, true, clock, [] { return std::size_t{80}; });
    line.start("log.txt", std::nullopt);
    clock.advance(milliseconds(99));
    line.update(10);
  }
  EXPECT_EQ(err.str(), "");
}

// A terminal made narrower reflows the drawn line into several rows. The
// cursor is left at the line's first column, where such a terminal keeps it
// (on the first of those rows), and every drawing erases to the end of the
// screen, so the next one removes all the rows of the old line.
TEST(ProgressLine, ANarrowedTerminalGetsAFittingLineThatErasesTheOldOne) {
  std::ostringstream err;
  testing::FakeClock clock;
  std::size_t columns = 80;
  ProgressLine line(err, true, clock, [&] { return columns; });
  line.start("dist / app.bin", 4 * 1024 * 1024);
  clock.advance(milliseconds(1000));
  line.update(1024 * 1024);
  columns = 30;
  clock.advance(milliseconds(1000));
  line.update(2 * 1024 * 1024);
  EXPECT_EQ(err.str(),
            "\rdist / app.bin  1.0 MiB / 4.0 MiB (25%)  1.0 MiB/s  残り 0:03\x1b[J\r"
            "\r2.0 MiB / 4.0 MiB (50%)\x1b[J\r");
}

TEST(ProgressLine, FitsTheTerminalWidthAtEveryRedraw) {
  struct Case {
    std::size_t columns;
    const char* expected;
  };
  const std::string label = "成果物名/とても長いパス/file.tar.gz";
  const Case cases[] = {
      {120, "成果物名/とても長いパス/file.tar.gz  512.0 KiB  256.0 KiB/s"},
      {40, "成果物名/と...  512.0 KiB  256.0 KiB/s"},
      {20, "成果...  512.0 KiB"},
      {12, "512.0 KiB"},
      {6, "512.0"},
  };
  for (const auto& c : cases) {
    const std::string text = ProgressLine::format(label, 512 * 1024, std::nullopt, seconds(2), c.columns);
    EXPECT_EQ(text, c.expected) << c.columns;
    EXPECT_LT(display_width(text), c.columns) << c.columns;
  }
}

TEST(ProgressLine, ShowsTotalPercentageAndTimeLeft) {
  EXPECT_EQ(ProgressLine::format("x", 0, 0, seconds(1), 80), "x  0 B / 0 B (100%)  0 B/s");
  EXPECT_EQ(ProgressLine::format("x", 3 * 1024 * 1024, std::uint64_t{1} << 30, seconds(3), 80),
            "x  3.0 MiB / 1.0 GiB (0%)  1.0 MiB/s  残り 17:01");
  // Too narrow for everything: the time left goes first, whole.
  EXPECT_EQ(ProgressLine::format("x", 1024 * 1024, 4 * 1024 * 1024, seconds(1), 40),
            "x  1.0 MiB / 4.0 MiB (25%)  1.0 MiB/s");
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("成果物"), 6u);
  EXPECT_EQ(display_width("ｱ"), 1u);  // halfwidth katakana
  EXPECT_EQ(fit_to_width("成果物", 5), "成果");
  EXPECT_EQ(fit_to_width("ab成", 3), "ab");
}

}  // namespace
}  // namespace vask::text
