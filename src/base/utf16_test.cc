/*
 * Checks both conversions against one table of units and bytes, then feeds malformed bytes to the
 * reverse one.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace vask::base {
namespace {

TEST(Wtf8, EveryUtf16SequenceComesBackAndOnlyValidUtf16IsValidUtf8) {
  struct Case {
    std::u16string units;
    std::string bytes;
    bool valid_utf8;
  };
  const Case cases[] = {
      {u"", "", true},
      {u"out\\dist", "out\\dist", true},
      {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b", true},
      {u"\xD800", "\xED\xA0\x80", false},              // a high surrogate alone
      {u"x\xDFFFy", "x\xED\xBF\xBFy", false},          // a low surrogate alone
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false},  // the pair in the wrong order
      {u"\xDBFF", "\xED\xAF\xBF", false},
      {std::u16string(1, u'\0') + u"z", std::string(1, '\0') + "z", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wtf8_from_utf16(c.units), c.bytes);
    EXPECT_EQ(utf16_from_wtf8(c.bytes), c.units);
    // Lone or misordered surrogates survive the round trip yet must still fail strict validation.
    EXPECT_EQ(is_valid_utf8(wtf8_from_utf16(c.units)), c.valid_utf8) << c.bytes;
  }
}

TEST(Wtf8, BytesThatAreNotWtf8BecomeReplacementCharacters) {
  // The literal is split because the hex escape would otherwise take the b as another digit.
  EXPECT_EQ(utf16_from_wtf8("a\xFF" "b"), u"a\uFFFDb");
  // Two bytes are too few for a surrogate, and A0 may not follow ED, so each byte is replaced
  // alone.
  EXPECT_EQ(utf16_from_wtf8("\xED\xA0"), u"\uFFFD\uFFFD");  // a surrogate cut short
  EXPECT_EQ(utf16_from_wtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // an overlong form
}

}  // namespace
}  // namespace vask::base
