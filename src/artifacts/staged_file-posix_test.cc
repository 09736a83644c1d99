/*
 * Checks the mode a placed file gets under a given umask and the error text of a failed write.
 * Both tests change process-wide settings and put them back, so that later tests are not affected.
 */
#include "artifacts/staged_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/os_error.h"
#include "support/temp_dir.h"
#include "text/quoted_path.h"

namespace vask::artifacts {
namespace {

namespace fs = std::filesystem;

// The umask belongs to the whole process; restoring it on destruction also covers an ASSERT that
// leaves the test early.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The temporary file is created with the mode the umask allows, and the
// placed file keeps it.
TEST(StagedFile, PlacedFileHasTheModeTheUmaskAllows) {
  testing::TempDir dir;
  Umask mask(027);
  auto staged = StagedFile::create_in(dir.str());
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  ASSERT_TRUE(staged->write_all("first second").ok());
  ASSERT_TRUE(staged->place((dir.path() / "out.txt").string(), false).ok());
  struct stat info;
  ASSERT_EQ(::stat((dir.path() / "out.txt").c_str(), &info), 0);
  // 0666 without the bits of 027 is 0640. The 07777 mask drops the file type bits from st_mode.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(StagedFile, WriteFailureNamesTheTemporaryPath) {
  testing::TempDir dir;
  auto staged = StagedFile::create_in(dir.str());
  ASSERT_TRUE(staged.ok());
  const std::string temp_path = fs::directory_iterator(dir.path())->path().string();
  // A file-size limit makes the write fail with EFBIG instead of a signal.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Just the soft limit is lowered, so the process may raise it again below; a lowered hard limit
  // could not be raised without privilege.
  small.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = staged->write_all("content");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message,
            platform::os_error_text(EFBIG) + " at path " + text::quoted_path(temp_path));
  staged->discard();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vask::artifacts
