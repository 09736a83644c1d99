#include "text/strip_control_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vask::text {
namespace {

TEST(StripControlChars, RemovesC0DelAndC1ButKeepsTabAndOtherText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\tb"},
      {std::string("a\0b\x01\x08\x0A\x0B\x0D\x1B[31m\x1F\x7F", 14), "ab[31m"},
      // U+0080 and U+009F (C2 80, C2 9F) go; U+00A0 (C2 A0) and Japanese stay.
      {"x\xC2\x80y\xC2\x9Fz\xC2\xA0\xE6\x97\xA5", "xyz\xC2\xA0\xE6\x97\xA5"},
      {"\r\n", ""},
      // A control character right after bytes that are not UTF-8 still goes.
      {"\xE6\xC2\x85x\xF0\x9F\xC2\x9F\xC2", "\xE6x\xF0\x9F\xC2"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_control_chars(c.input), c.expected);
}

// Long lines are scanned several bytes at a time: a control character must
// go, and everything else stay, wherever in a run it falls.
TEST(StripControlChars, FindsEachControlCharacterAtEveryPlaceInALongRun) {
  const std::string run = "abcdefghijklmnopq";
  std::vector<std::pair<std::string, bool>> pieces = {{"\xC2\x80", false}, {"\xC2\x9F", false},
                                                      {"\xC2\xA0", true},  {"\xE6\x97\xA5", true},
                                                      {"\xFF", true}};
  for (int c = 0; c < 0x80; ++c) {
    pieces.emplace_back(std::string(1, static_cast<char>(c)), c == '\t' || (c >= 0x20 && c < 0x7F));
  }
  for (const auto& [piece, kept] : pieces) {
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string input = std::string(run).insert(at, piece);
      EXPECT_EQ(strip_control_chars(input), kept ? input : run) << "piece " << ::testing::PrintToString(piece) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace vask::text
