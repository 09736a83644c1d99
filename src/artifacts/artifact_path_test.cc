/*
 * Checks the path rules twice: validation as plain text from a table, then directory creation and
 * target resolution against real directories and symbolic links under a temporary directory. The
 * resolution tests share a fixture that supplies an existing output directory in canonical form,
 * because the containment check compares that text with canonical paths. Failures are told apart
 * by their exact message, so a case also shows which rule answered first. Tests that need symbolic
 * links skip themselves where none can be made.
 */
#include "artifacts/artifact_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/platform_differences.h"
#include "support/temp_dir.h"

namespace vask::artifacts {
namespace {

namespace fs = std::filesystem;

// The same texts sit in an unnamed namespace in artifact_path.cc, out of reach from here, so a
// reworded message has to be changed in both places.
const char kBadName[] = "成果物のファイル名が不正です";
const char kOutside[] = "成果物のパスが出力先の外を指しています";
const char kReserved[] = "成果物に予約済みのファイル名が含まれています";
const char kEscapes[] = "出力先の外への書き込みを拒否しました";

// A dot segment is judged by its position: "./a" fails the first-segment test as outside, while
// "a/./b" passes it and is refused later because "." ends in a dot. "..." is not equal to "..", so
// it falls to the reserved rule as well.
TEST(ValidateArtifactPath, AppliesTheRulesInTheirOrder) {
  struct Case {
    std::string text;
    const char* failure;  // nullptr: accepted unchanged
  };
  // The stem runs to the first dot and must match whole: "console.log" has the stem "console" and
  // ".con" an empty one, but "NUL.tar.gz" has "NUL". One literal is split before "b" because a hex
  // escape would take that letter as another digit.
  const Case cases[] = {
      {"a/b.txt", nullptr},
      {"dist/app.tar.gz", nullptr},
      {".gitignore", nullptr},
      {"a//b", nullptr},
      {"a/", nullptr},
      {"COM0", nullptr},
      {"LPT10", nullptr},
      {"CONIN", nullptr},
      {"console.log", nullptr},
      {".con", nullptr},
      {"con_x", nullptr},
      {"日本語/ファイル.txt", nullptr},
      {"", kBadName},
      {"C:evil", kBadName},
      {"a\\b", kBadName},
      {"file:x", kBadName},
      {"a\tb", kBadName},
      {"a\xC2\x85" "b", kBadName},
      {"a\x7f", kBadName},
      {"a\x1f", kBadName},
      // Whole-text rules come before the structure rule.
      {"../a\tb", kBadName},
      {"/etc/x", kOutside},
      {"//server/share/x", kOutside},
      {".", kOutside},
      {"./a", kOutside},
      {"..", kOutside},
      {"../a", kOutside},
      {"a/../b", kOutside},
      {"a/..", kOutside},
      // The structure rule covers the whole text before any name is checked.
      {"../x/CON", kOutside},
      {"CON/..", kOutside},
      {"a/./b", kReserved},
      {"a/b.", kReserved},
      {"a/b ", kReserved},
      {"...", kReserved},
      {"con", kReserved},
      {"Con.txt", kReserved},
      {"NUL.tar.gz", kReserved},
      {"com1", kReserved},
      {"lpt9.log", kReserved},
      {"x/AUX/y", kReserved},
      {"prn", kReserved},
  };
  for (const auto& c : cases) {
    auto result = validate_artifact_path(c.text);
    if (c.failure == nullptr) {
      // A failed ASSERT leaves the test function, so the result is not dereferenced below, but the
      // rows after it go unchecked.
      ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message;
      // "a//b" and "a/" come back with their slashes; empty segments are dropped later, in
      // resolve_artifact_target.
      EXPECT_EQ(*result, c.text);
    } else {
      ASSERT_FALSE(result.ok()) << c.text;
      EXPECT_EQ(result.error().message, c.failure) << c.text;
    }
  }
}

TEST(PrepareOutputDir, CreatesMissingAncestorsAndReturnsTheCanonicalForm) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  testing::TempDir tmp;
  // The temporary directory may itself be reached through a link; unless it is resolved first, the
  // expected path could differ from the canonical one.
  const auto real = fs::canonical(tmp.path());
  fs::create_directory(real / "real");
  fs::create_directory_symlink(real / "real", real / "via");

  // "via" leads to "real" and "a/.." cancels out, which leaves real/b/c.
  auto dir = prepare_output_dir((real / "via/./a/../b/c").string());
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  EXPECT_EQ(*dir, testing::printed_path(real / "real/b/c"));
  EXPECT_TRUE(fs::is_directory(real / "real/b/c"));
  // Creating a directory that is already there counts as success.
  EXPECT_TRUE(prepare_output_dir((real / "real/b/c").string()).ok());

  std::ofstream(real / "file") << "x";
  auto under_file = prepare_output_dir((real / "file/sub").string());
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().message, testing::file_on_the_way_failure());
}

// Puts "out" one level below the temporary root, which leaves room beside it for directories that
// count as outside.
class ResolveArtifactTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::canonical(tmp.path());
    out_dir = root / "out";
    fs::create_directory(out_dir);
    out = testing::printed_path(out_dir);
  }
  testing::TempDir tmp;
  fs::path root;
  fs::path out_dir;
  std::string out;  // the output directory in its canonical form, as a command holds it
};

// With one_artifact false the name becomes the first directory; with true it is still validated
// but left out of the target.
TEST_F(ResolveArtifactTarget, NamedArtifactLandsDirectlyAndOthersUnderTheirName) {
  auto all = resolve_artifact_target(out, "dist", "bin/tool", false);
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(*all, testing::printed_path(out_dir / "dist/bin/tool"));
  EXPECT_TRUE(fs::is_directory(out_dir / "dist/bin"));
  // The level loop stops one segment short of the target, so the directories exist and the file
  // does not.
  EXPECT_FALSE(fs::exists(*all));

  auto one = resolve_artifact_target(out, "dist", "bin/tool", true);
  ASSERT_TRUE(one.ok()) << one.error().message;
  EXPECT_EQ(*one, testing::printed_path(out_dir / "bin/tool"));

  // "dist/" passes as a single segment because empty segments are dropped before the count.
  auto flat = resolve_artifact_target(out, "dist/", "a.txt", true);
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ(*flat, testing::printed_path(out_dir / "a.txt"));

  auto doubled = resolve_artifact_target(out, "dist", "a//b", false);
  ASSERT_TRUE(doubled.ok());
  EXPECT_EQ(*doubled, testing::printed_path(out_dir / "dist/a/b"));
}

// "dist/x" is valid as a path, so the single-segment rule refuses it only after both validations;
// paired with "../a" it gives the path's message.
TEST_F(ResolveArtifactTarget, PathIsCheckedBeforeTheName) {
  const struct {
    const char* name;
    const char* path;
    const char* failure;
  } cases[] = {
      {"dist/x", "ok.txt", "成果物名にディレクトリが含まれています"},
      {"dist//x", "ok.txt", "成果物名にディレクトリが含まれています"},
      {"dist/x", "../a", kOutside},
      {"con", "ok.txt", kReserved},
      {"", "ok.txt", kBadName},
      {"", "../a", kOutside},
  };
  for (const auto& c : cases) {
    auto result = resolve_artifact_target(out, c.name, c.path, false);
    ASSERT_FALSE(result.ok()) << c.name << " " << c.path;
    EXPECT_EQ(result.error().message, c.failure) << c.name << " " << c.path;
  }
  // These failures all come before the first directory is created, so nothing may be left behind
  // by the whole table.
  EXPECT_TRUE(fs::is_empty(out_dir));
}

TEST_F(ResolveArtifactTarget, LinkLeadingOutsideIsRefusedWithoutCreatingAnythingThere) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_directory(root / "outside");
  fs::create_directory_symlink(root / "outside", out_dir / "link");
  // "out2" begins with the text "out" but is not inside it.
  fs::create_directory(root / "out2");
  // The canonical path continues with "2" after the text of the output directory, not with a
  // separator, and is_within refuses it for that.
  fs::create_directory_symlink(root / "out2", out_dir / "sibling");

  const char* paths[] = {"link/f", "link/sub/deeper/f", "sibling/f"};
  for (const char* path : paths) {
    auto result = resolve_artifact_target(out, "dist", path, true);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error().message, kEscapes) << path;
  }
  // With one_artifact false the artifact's name is the first level, so a link can be met there
  // too.
  auto named = resolve_artifact_target(out, "link", "f", false);
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error().message, kEscapes);

  EXPECT_TRUE(fs::is_empty(root / "outside"));
  EXPECT_TRUE(fs::is_empty(root / "out2"));
}

TEST_F(ResolveArtifactTarget, LinkStayingInsideIsFollowedAndTheTargetKeepsItsOwnForm) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_directory(out_dir / "real");
  fs::create_directory_symlink(out_dir / "real", out_dir / "alias");
  auto result = resolve_artifact_target(out, "dist", "alias/sub/f", true);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The checked directory moves on in canonical form, but the target is joined from the segments
  // as given: "sub" is made in "real" while the result still reads alias/sub/f.
  EXPECT_EQ(*result, testing::printed_path(out_dir / "alias/sub/f"));
  EXPECT_TRUE(fs::is_directory(out_dir / "real/sub"));
}

TEST_F(ResolveArtifactTarget, DirectoryThatCannotBeMadeGivesTheOsText) {
  // A regular file takes the name of the first level below the output directory, so creation fails
  // there and its error is passed on.
  std::ofstream(out_dir / "dist") << "a file";
  auto result = resolve_artifact_target(out, "dist", "f", false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, testing::exists_failure());
}

}  // namespace
}  // namespace vask::artifacts
