#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vask::base {
namespace {

using namespace std::string_literals;

struct Case {
  std::string bytes;
  char32_t code_point;
  std::size_t length;
  bool valid;
};

TEST(DecodeUtf8, BoundariesOverlongFormsSurrogatesAndCutSequences) {
  const Case cases[] = {
      // The first and last character of each length.
      {"\x00"s, 0x0, 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Either side of the surrogates, and Japanese text.
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xE6\x97\xA5", 0x65E5, 3, true},
      // Overlong forms: C0 and C1 never lead; E0 and F0 need a larger second byte.
      {"\xC0\xAF", 0xFFFD, 1, false},
      {"\xC1\xBF", 0xFFFD, 1, false},
      {"\xE0\x9F\xBF", 0xFFFD, 1, false},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
      // Surrogates, and beyond U+10FFFF.
      {"\xED\xA0\x80", 0xFFFD, 1, false},
      {"\xED\xBF\xBF", 0xFFFD, 1, false},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xFF", 0xFFFD, 1, false},
      // A stray continuation byte.
      {"\x80", 0xFFFD, 1, false},
      {"\xBF", 0xFFFD, 1, false},
      // Cut short at the end, or by a byte that cannot continue: the valid
      // start is one maximal subpart, replaced once.
      {"\xC2", 0xFFFD, 1, false},
      {"\xE6\x97", 0xFFFD, 2, false},
      {"\xE6\x97x", 0xFFFD, 2, false},
      {"\xF0\x9F\x98", 0xFFFD, 3, false},
      {"\xF0\x9F\x98\xC2\x80", 0xFFFD, 3, false},
      {"\xE6\xC2\x80", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const Utf8Char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.code_point, c.code_point) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.valid, c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid && c.length == c.bytes.size()) << testing::PrintToString(c.bytes);
    if (c.valid) {
      std::string encoded;
      append_utf8(encoded, c.code_point);
      EXPECT_EQ(encoded, c.bytes.substr(0, c.length));
    }
  }
  // Decoding starts where it is asked to.
  const std::string text = "a\xE6\x97\xA5\xFF";
  EXPECT_EQ(decode_utf8(text, 1).code_point, 0x65E5u);
  EXPECT_FALSE(decode_utf8(text, 4).valid);
  EXPECT_FALSE(is_valid_utf8(text));
  EXPECT_TRUE(is_valid_utf8(""));
}

// A console writer shows what is complete and keeps the rest for later.
TEST(CompleteUtf8Length, HoldsBackOnlyAnUnfinishedLastCharacter) {
  const struct {
    std::string text;
    std::size_t complete;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"a\xE6\x97\xA5", 4},           // a whole three-byte character
      {"a\xE6\x97", 1},                // its first two bytes
      {"a\xE6", 1},                     // its first byte
      {"\xF0\x9F\x98", 0},            // three of four bytes
      {"\xF0\x9F\x98\x80", 4},
      {"a\x80", 2},                     // a stray continuation byte is not held
      {"\x80\x80\x80\x80", 4},
      {"a\xFF", 2},                     // nor is a byte that starts nothing
      {"a\xC0", 2},
      {"a\xF5\x80", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_utf8_length(c.text), c.complete) << c.text;
}

TEST(AsciiIequals, OnlyAsciiLettersFoldCase) {
  EXPECT_TRUE(ascii_iequals("XN--abc", "xn--ABC"));
  EXPECT_TRUE(ascii_iequals("%2E", "%2e"));
  EXPECT_FALSE(ascii_iequals("%2e", "%2e."));
  // Only A-Z fold: '@' and '`' differ from each other by the same bit.
  EXPECT_FALSE(ascii_iequals("@", "`"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace vask::base
