#include "text/strip_control_chars.h"

#include <gtest/gtest.h>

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
  };
  for (const auto& c : cases) EXPECT_EQ(strip_control_chars(c.input), c.expected);
}

}  // namespace
}  // namespace vask::text
