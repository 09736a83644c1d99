/*
 * Checks the quoted text for plain, escaped, control and ill-formed input against literal results.
 */
#include "text/quoted_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vask::text {
namespace {

TEST(QuotedPath, EscapesQuotesBackslashesAndControlCharacters) {
  // Raw strings hold the backslashes literally; C2 85 is one character, U+0085, so it gives one
  // escape.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/日本/a b", "\"/tmp/日本/a b\""},
      {"a\\b\"c", R"("a\\b\"c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"\x1b\x7f\xC2\x85", R"("\u{1b}\u{7f}\u{85}")"},
      {"bad\xFFutf8", R"("bad\xffutf8")"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(quoted_path(path), expected) << path;
}

}  // namespace
}  // namespace vask::text
