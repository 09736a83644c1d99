#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/os_error.h"
#include "support/files_on_disk.h"
#include "support/temp_dir.h"

#ifndef RENAME_NOREPLACE
// The flag of <linux/fs.h>, for a C library without renameat2 (musl).
#define RENAME_NOREPLACE (1U << 0)
#endif

namespace {

// While set, renameat2 answers RENAME_NOREPLACE as a file system without the
// flag does (EINVAL), so the fallback is exercised on any file system.
std::atomic<bool> g_noreplace_unsupported{false};

}  // namespace

// Takes the place of the C library's renameat2 in this test program.
extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path,
                         unsigned int flags) noexcept {
  if (g_noreplace_unsupported.load() && (flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_path, new_dir, new_path, flags));
}

namespace vask::platform {
namespace {

namespace fs = std::filesystem;
using vask::testing::read_file;

// Without the native non-replacing rename the link-then-unlink fallback must
// still fail atomically on an existing target and never fall back to a plain
// rename.
TEST(RenameNoReplace, FallbackWithoutTheNativeFlagStillRefusesAnExistingTarget) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "link and unlink");
    g_noreplace_unsupported = !native;
    testing::TempDir dir;
    const fs::path from = dir.path() / ".tmpABCdef";
    const fs::path to = dir.path() / "target";
    std::ofstream(from) << "new";
    std::ofstream(to) << "old";

    auto refused = rename_no_replace(from.string(), to.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, os_error_text(EEXIST));
    EXPECT_EQ(read_file(to), "old");
    EXPECT_EQ(read_file(from), "new");

    fs::create_symlink(dir.path() / "nowhere", dir.path() / "link");
    auto dangling = rename_no_replace(from.string(), (dir.path() / "link").string());
    ASSERT_FALSE(dangling.ok());
    EXPECT_EQ(dangling.error().message, os_error_text(EEXIST));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    fs::remove(to);
    ASSERT_TRUE(rename_no_replace(from.string(), to.string()).ok());
    EXPECT_EQ(read_file(to), "new");
    EXPECT_FALSE(fs::exists(from));
    g_noreplace_unsupported = false;
  }
}

}  // namespace
}  // namespace vask::platform
