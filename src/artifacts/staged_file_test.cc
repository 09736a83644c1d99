/*
 * Follows a staged file's life through the directory listing: create_in() adds one temporary file,
 * write_all() fills it, and place(), discard() or destruction ends with the temporary name gone. A
 * refused placement must leave the existing target as it was. Each test works in its own TempDir,
 * so an exact listing shows a leftover as well as a missing file.
 */
#include "artifacts/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/fs.h"
#include "support/files_on_disk.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace vask::artifacts {
namespace {

namespace fs = std::filesystem;
using vask::testing::read_file;

// Binary mode stops a platform from translating line ends, so the disk holds exactly the given
// content.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::regex kTempName(R"(\.tmp[A-Za-z0-9]{6})");

TEST(StagedFile, WritesUnderATemporaryNameAndPlacesTheWholeContent) {
  testing::TempDir dir;
  auto staged = StagedFile::create_in(dir.str());
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  const std::vector<std::string> staged_names = entries(dir.path());
  ASSERT_EQ(staged_names.size(), 1u);
  EXPECT_TRUE(std::regex_match(staged_names[0], kTempName)) << staged_names[0];

  ASSERT_TRUE(staged->write_all("first ").ok());
  ASSERT_TRUE(staged->write_all("second").ok());
  ASSERT_TRUE(staged->sync().ok());
  // Until place() runs, the final name must not exist, even with the content complete and synced.
  EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
  ASSERT_TRUE(staged->place((dir.path() / "out.txt").string(), false).ok());

  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(read_file(dir.path() / "out.txt"), "first second");
}

TEST(StagedFile, TemporaryNamesAreFreshEachTime) {
  testing::TempDir dir;
  std::vector<StagedFile> files;
  for (int i = 0; i < 20; ++i) {
    auto staged = StagedFile::create_in(dir.str());
    ASSERT_TRUE(staged.ok());
    // Growing the vector moves the elements already in it; a moved-from StagedFile is marked
    // discarded, so destroying it leaves the file for its new owner.
    files.push_back(std::move(staged).value());
  }
  EXPECT_EQ(entries(dir.path()).size(), 20u);
  files.clear();
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(StagedFile, MissingDirectoryFailsWithTheQuotedTemporaryPathAndCreatesNothing) {
  testing::TempDir dir;
  // Quotes, a tab and a newline in the name show that the message escapes the path: the tab must
  // come out as a backslash and a t.
  const std::string missing = dir.str() + "/no \"such\"\tdir\n";
  auto staged = StagedFile::create_in(missing);
  ASSERT_FALSE(staged.ok());
  const std::string expected_prefix = testing::missing_oddly_named_directory_failure() + " at path \"" +
                                      testing::escaped_path(dir.str()) +
                                      "/no \\\"such\\\"\\tdir\\n" +
                                      testing::escaped_path(std::string(1, platform::path_separator())) + ".tmp";
  const std::string& message = staged.error().message;
  ASSERT_EQ(message.substr(0, expected_prefix.size()), expected_prefix) << message;
  // The prefix ends at .tmp, so what remains has to be the six random characters and the closing
  // quote; regex_match covers the whole string.
  EXPECT_TRUE(std::regex_match(message.substr(expected_prefix.size()), std::regex(R"([A-Za-z0-9]{6}")")))
      << message;
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(StagedFile, RelativeDirectoryIsTakenFromTheWorkingDirectory) {
  testing::TempDir dir;
  testing::WorkingDirectory cwd(dir.path());
  auto staged = StagedFile::create_in(".");
  ASSERT_TRUE(staged.ok()) << staged.error().message;
  const std::vector<std::string> staged_names = entries(dir.path());
  ASSERT_EQ(staged_names.size(), 1u);
  EXPECT_TRUE(std::regex_match(staged_names[0], kTempName)) << staged_names[0];
  ASSERT_TRUE(staged->write_all("log").ok());
  // create_in() made the temporary path absolute, while this target is relative; both lead to the
  // same directory as long as the working directory does not change.
  ASSERT_TRUE(staged->place("job.log", false).ok());
  EXPECT_EQ(read_file(dir.path() / "job.log"), "log");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"job.log"});
}

TEST(StagedFile, ExistingTargetIsKeptWithoutReplaceAndReplacedWithIt) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "a.bin";
  write_file(target, "old");

  auto refused = StagedFile::create_in(dir.str());
  ASSERT_TRUE(refused.ok());
  ASSERT_TRUE(refused->write_all("new").ok());
  auto placed = refused->place(target.string(), false);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error().message, testing::exists_failure());
  EXPECT_EQ(read_file(target), "old");
  // The failed place() has already removed the temporary file, without a call to discard() here.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.bin"});

  auto replacing = StagedFile::create_in(dir.str());
  ASSERT_TRUE(replacing.ok());
  ASSERT_TRUE(replacing->write_all("new").ok());
  ASSERT_TRUE(replacing->place(target.string(), true).ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.bin"});
}

TEST(StagedFile, DanglingLinkAtTheTargetCountsAsExisting) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  testing::TempDir dir;
  const fs::path target = dir.path() / "link";
  // The link's destination does not exist, so a check that follows links would take the target for
  // free.
  fs::create_symlink(dir.path() / "elsewhere", target);
  auto staged = StagedFile::create_in(dir.str());
  ASSERT_TRUE(staged.ok());
  auto placed = staged->place(target.string(), false);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error().message, testing::exists_failure());
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"link"});
}

TEST(StagedFile, DiscardAndDestructionRemoveTheTemporaryFile) {
  testing::TempDir dir;
  {
    auto staged = StagedFile::create_in(dir.str());
    ASSERT_TRUE(staged.ok());
    ASSERT_TRUE(staged->write_all("partial").ok());
    staged->discard();
    EXPECT_TRUE(entries(dir.path()).empty());
    // A second call does nothing, because the state is no longer pending.
    staged->discard();
  }
  {
    auto staged = StagedFile::create_in(dir.str());
    ASSERT_TRUE(staged.ok());
    ASSERT_TRUE(staged->write_all("partial").ok());
    // Ownership passes to moved; the emptied object in staged is destroyed after it and must not
    // touch the file.
    StagedFile moved = std::move(staged).value();
    EXPECT_EQ(entries(dir.path()).size(), 1u);
  }
  EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
}  // namespace vask::artifacts
