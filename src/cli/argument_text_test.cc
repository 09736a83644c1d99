/*
 * Runs one table through both the strict check and the lossy conversion, so that what is refused
 * as text and what is shown in its place are tested together.
 */
#include "cli/argument_text.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vask::cli {
namespace {

TEST(ArgumentText, AcceptsOnlyWellFormedUtf8AndReplacesTheRest) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string shown;
  };
  // Marks are counted per bad byte, not per maximal subpart: the cut-short E6 97 shows two,
  // although decode_utf8 reports it as one subpart of length 2.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"日本\xF0\x9F\x98\x80", true, "日本\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},                      // U+10FFFF
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // a surrogate
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong "/"
      {"\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong "/"
      {"a\xE6\x97", false, "a\xEF\xBF\xBD\xEF\xBF\xBD"},                   // cut short
      {"\x80x", false, "\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.shown;
    EXPECT_EQ(lossy_utf8(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace vask::cli
