#include "platform/glibc_error_words.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace vask::platform {
namespace {

// The words are glibc's own: a build on glibc compares every number with
// its C library (the static program on musl cannot ask glibc, so this runs
// in the builds against Debian's libraries).
TEST(GlibcErrorWords, AreTheWordsOfGlibcForEveryNumber) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "only a build on glibc can compare with glibc";
#else
  for (int code = 0; code <= 140; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(glibc_error_words(code), std::string(strerror(code)));
  }
  EXPECT_EQ(glibc_error_words(-1), std::string(strerror(-1)));
#endif
}

}  // namespace
}  // namespace vask::platform
