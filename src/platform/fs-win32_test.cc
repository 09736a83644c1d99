#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/fs-win32.h"
#include "platform/os_error.h"
#include "support/files_on_disk.h"
#include "support/temp_dir.h"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;
using vask::testing::read_file;
using vask::testing::TempDir;

constexpr int kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

TEST(PathTextWin32, SeparatorsRootsAndDirectoryParts) {
  EXPECT_EQ(path_separator(), '\\');
  struct Case {
    const char* path;
    bool absolute;
    const char* directory;
  };
  const Case cases[] = {
      {"C:\\a\\b", true, "C:\\a"},
      {"C:/a/b", true, "C:/a"},
      {"C:\\a", true, "C:\\"},
      {"C:\\", true, "C:\\"},
      {"C:a", false, "C:"},
      {"\\a", false, "\\"},
      {"a\\\\b", false, "a"},
      {"a", false, ""},
      {"\\\\server\\share\\a", true, "\\\\server\\share\\"},
      {"\\\\?\\Z:\\out\\a", true, "\\\\?\\Z:\\out"},
      {"\\\\?\\Z:\\a", true, "\\\\?\\Z:\\"},
      {"\\\\?\\UNC\\server\\share\\a", true, "\\\\?\\UNC\\server\\share\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_absolute_path(c.path), c.absolute);
    EXPECT_EQ(directory_part(c.path), c.directory);
  }
  EXPECT_EQ(containing_directory("a"), ".");
  EXPECT_EQ(containing_directory("C:\\out\\a"), "C:\\out");
  EXPECT_EQ(containing_directory("C:a"), "C:");
  // The program's name as the user started it, whichever separator they typed.
  EXPECT_EQ(last_component("C:\\tools\\vask-ci.exe"), "vask-ci.exe");
  EXPECT_EQ(last_component("..\\bin/vask-ci"), "vask-ci");
  EXPECT_EQ(last_component("C:vask-ci.exe"), "vask-ci.exe");
  EXPECT_EQ(last_component("C:\\"), "");
  EXPECT_EQ(join_path("C:\\out", "a"), "C:\\out\\a");
  EXPECT_EQ(join_path("C:\\out\\", "a"), "C:\\out\\a");
  EXPECT_EQ(join_path("C:\\out", "."), "C:\\out");
}

// A path rooted on the current drive, or relative to it, is completed from
// that drive; appending it to the working directory would name a place that
// does not exist.
TEST(AbsolutePathWin32, CompletesFromTheCurrentDriveAndDirectory) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::string cwd = fs::current_path().string();
  const std::string drive = cwd.substr(0, 2);
  struct Case {
    std::string path, absolute;
  };
  const Case cases[] = {
      {"\\a\\b.log", drive + "\\a\\b.log"},
      {"\\a\\.\\c\\..\\b.log", drive + "\\a\\b.log"},
      {"a\\b.log", cwd + "\\a\\b.log"},
      {drive + "a", cwd + "\\a"},
      {"C:\\x\\y", "C:\\x\\y"},
      {"\\\\?\\Z:\\x", "\\\\?\\Z:\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto made = absolute_path(c.path);
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_EQ(*made, c.absolute);
  }
  fs::current_path(before);
}

// The canonical form is the extended-length final path of the directory,
// with links seen through, so a link out of the output directory shows
// where it really leads.
TEST(CanonicalPathWin32, ExtendedLengthFormWithLinksResolved) {
  TempDir dir;
  fs::create_directories(dir.path() / "out" / "sub");
  fs::create_directories(dir.path() / "outside");
  auto canonical_out = canonical_path((dir.path() / "out" / "sub" / "..").string());
  ASSERT_TRUE(canonical_out.ok()) << canonical_out.error().message;
  EXPECT_EQ(canonical_out->rfind("\\\\?\\", 0), 0u) << *canonical_out;
  EXPECT_EQ(canonical_out->substr(canonical_out->size() - 4), "\\out");

  auto missing = canonical_path((dir.path() / "nothing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, os_error_text(2));  // ERROR_FILE_NOT_FOUND
}

// Paths far beyond 260 characters work in every call: making the
// directories, creating and writing the staged file, placing it without
// and with replacing, and removing it.
TEST(FileSystemWin32, LongPathsWork) {
  TempDir dir;
  std::string deep = dir.str();
  for (int i = 0; i < 12; ++i) deep = join_path(deep, std::string(40, static_cast<char>('a' + i)));
  ASSERT_GT(deep.size(), 500u);
  ASSERT_TRUE(create_directories(deep).ok());
  // The test's own reads need the extended-length form to get this deep.
  const auto readable = [](const std::string& path) { return fs::path("\\\\?\\" + path); };
  const std::string target = join_path(deep, "file.txt");
  const struct {
    const char* temp_name;
    const char* content;
    bool replace;
  } steps[] = {{".tmpABCdef", "long", false}, {".tmpGHIjkl", "longer", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.temp_name);
    const std::string temp = join_path(deep, step.temp_name);
    auto created = create_file_exclusive(temp);
    ASSERT_TRUE(created.ok()) << created.error().message;
    ASSERT_TRUE(created->has_value());
    ASSERT_TRUE((*created)->write_all(step.content).ok());
    ASSERT_TRUE((*created)->sync().ok());
    auto placed = step.replace ? rename_replace(temp, target) : rename_no_replace(temp, target);
    ASSERT_TRUE(placed.ok()) << placed.error().message;
    (*created)->close();
    EXPECT_EQ(read_file(readable(target)), step.content);
    EXPECT_FALSE(path_exists(temp));
  }
  // The final path of a directory this deep is not asked for here: wine 8
  // answers GetFinalPathNameByHandleW beyond 260 characters with
  // ERROR_MORE_DATA whatever the buffer, where Windows gives the path.
  EXPECT_TRUE(sync_directory(deep).ok());
  ASSERT_TRUE(remove_file(target).ok());
  EXPECT_FALSE(path_exists(target));
}

// The staged file is renamed into place while it is still open; a target
// that exists stays untouched unless replacing was asked for.
TEST(FileSystemWin32, PlacesAnOpenFileAndRefusesAnExistingTarget) {
  TempDir dir;
  const std::string temp = (dir.path() / ".tmpABCdef").string();
  const std::string target = (dir.path() / "target").string();
  std::ofstream(target) << "old";

  auto created = create_file_exclusive(temp);
  ASSERT_TRUE(created.ok() && created->has_value());
  auto again = create_file_exclusive(temp);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->has_value());
  ASSERT_TRUE((*created)->write_all("new").ok());

  auto refused = rename_no_replace(temp, target);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, os_error_text(kAlreadyExists));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(temp), "new");

  ASSERT_TRUE(rename_replace(temp, target).ok());
  (*created)->close();
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(temp));

  auto into_directory = create_file_exclusive((dir.path() / "missing" / "x").string());
  ASSERT_FALSE(into_directory.ok());
  EXPECT_EQ(into_directory.error().message, os_error_text(3));  // ERROR_PATH_NOT_FOUND
}

// The staged file is shared for delete, so an interrupt can remove it while
// it is still open; the name is gone once the last handle closes.
TEST(FileSystemWin32, AnOpenStagedFileCanBeRemoved) {
  TempDir dir;
  const std::string temp = (dir.path() / ".tmpABCdef").string();
  auto created = create_file_exclusive(temp);
  ASSERT_TRUE(created.ok() && created->has_value());
  ASSERT_TRUE((*created)->write_all("partial").ok());
  auto removed = remove_file(temp);
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  (*created)->close();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The staged file is created temporary, made ordinary before the rename
// that places it, and marked temporary again when that rename fails. Wine
// keeps no temporary attribute on disk, so what is checked is what the file
// layer asked for, seen through its watcher.
TEST(FileSystemWin32, TheTemporaryAttributeLastsUntilTheFileIsPlaced) {
  TempDir dir;
  const std::string temp = (dir.path() / ".tmpABCdef").string();
  const std::string target = (dir.path() / "target").string();
  std::ofstream(target) << "old";
  std::vector<std::pair<std::string, bool>> marked;  // path, whether temporary
  const auto before = win32::watch_file_attributes([&](const std::string& path, unsigned long attributes) {
    // "Normal" means no other attribute and is never combined with one.
    EXPECT_TRUE(attributes == FILE_ATTRIBUTE_NORMAL || (attributes & FILE_ATTRIBUTE_NORMAL) == 0) << attributes;
    marked.emplace_back(path, (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0);
  });
  auto created = create_file_exclusive(temp);
  ASSERT_TRUE(created.ok() && created->has_value());
  const bool refused = !rename_no_replace(temp, target).ok();
  const bool placed = rename_replace(temp, target).ok();
  (*created)->close();
  win32::watch_file_attributes(before);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(placed);
  const std::vector<std::pair<std::string, bool>> expected = {
      {temp, true},   // created
      {temp, false},  // cleared before the refused rename
      {temp, true},   // marked again after it
      {temp, false},  // cleared before the rename that placed it
  };
  EXPECT_EQ(marked, expected);
}

TEST(FileSystemWin32, CreateDirectoriesRefusesAFileInTheWay) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_TRUE(create_directories((dir.path() / "a" / "b").string()).ok());
  EXPECT_TRUE(create_directories((dir.path() / "a" / "b").string()).ok());
  auto blocked = create_directories((dir.path() / "file" / "sub").string());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, os_error_text(kAlreadyExists));
}

TEST(OsErrorWin32, SystemTextWithCode) {
  const std::string text = os_error_text(2);
  const std::string suffix = " (os error 2)";
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  auto bytes = random_bytes(32);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 32u);
  EXPECT_NE(*bytes, std::string(32, '\0'));
}

}  // namespace
}  // namespace vask::platform
