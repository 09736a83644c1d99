#include "context/repository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace vask::context {
namespace {

using testing::ScopedEnv;

const char kHost[] = "forge.example";
const char kBadSlug[] = "リポジトリ名は owner/repo で指定してください";
const char kNoRepository[] = "リポジトリを -r owner/repo で指定してください";

// The result as the user would meet it: the slug, or the failure's message.
std::string outcome(const Result<std::string>& result) {
  return result ? "ok " + *result : "error " + result.error().message;
}

// The repository resolved without --repo, with git asked in `dir`.
Result<std::string> resolved_in(const std::filesystem::path& dir) {
  testing::WorkingDirectory cwd(dir);
  return resolve_repository(std::nullopt, kHost);
}

// Git sees neither the user's nor the system's configuration, and never
// finds a working copy above the test's own directory.
class RepositoryTest : public ::testing::Test {
 protected:
  // Where only Linux programs are at hand (a Windows test program under
  // wine), the tests that need git to run are skipped; elsewhere a missing
  // git fails them.
  bool git_is_missing() {
    if (testing::linux_programs_run_here()) return false;
    auto run = platform::run_process({{"git", "--version"}, std::nullopt, {}, {}, {}});
    return !run || run->exit_status != 0;
  }

  void git(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    auto run = platform::run_process({args, std::nullopt, {}, {}, dir});
    ASSERT_TRUE(run) << run.error().message;
    ASSERT_EQ(run->exit_status, 0) << run->err;
  }

  // A fresh working copy with `remote` as its origin (none when absent).
  void make_working_copy(const std::optional<std::string>& remote) {
    git(root_.str(), {"init", "-q"});
    if (remote) git(root_.str(), {"config", "remote.origin.url", *remote});
  }

  testing::TempDir root_;
  ScopedEnv global_{"GIT_CONFIG_GLOBAL", testing::null_device()};
  ScopedEnv system_{"GIT_CONFIG_NOSYSTEM", "1"};
  ScopedEnv ceiling_{"GIT_CEILING_DIRECTORIES", root_.path().parent_path().string()};
};

TEST_F(RepositoryTest, TakesTheSlugFromTheOriginRemote) {
  if (git_is_missing()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"git@forge.example:owner/repo.git", "ok owner/repo"},
      {"git@forge.example:owner/repo", "ok owner/repo"},
      {"git@forge.example:owner/repo.git.git", "ok owner/repo"},
      {"https://forge.example/owner/repo.git", "ok owner/repo"},
      {"https://user@forge.example:8443/owner/repo.git?x=1#y", "ok owner/repo"},
      {"https://user:secret@forge.example:443/Owner-1/my.repo_2.git", "ok Owner-1/my.repo_2"},
      {"ssh://git@forge.example:2222/owner/repo.git", "ok owner/repo"},
      {"git://forge.example/owner/repo", "ok owner/repo"},
      {"https://forge.example//owner/repo.git", "ok owner/repo"},
      {"https://forge.example/owner/repo.git.git", "ok owner/repo"},
      {"https://forge.example/owner/x/../repo", "ok owner/repo"},
      {"https://FORGE.Example/owner/repo.git", "ok owner/repo"},
      // Not on the service, or in neither accepted form.
      {"git@other.example:owner/repo.git", "error " + std::string(kNoRepository)},
      {"https://other.example/owner/repo.git", "error " + std::string(kNoRepository)},
      {"https://forge.example.evil/owner/repo", "error " + std::string(kNoRepository)},
      {"git@forge.example.evil:owner/repo", "error " + std::string(kNoRepository)},
      {"git@FORGE.example:owner/repo.git", "error " + std::string(kNoRepository)},
      {"deploy@forge.example:owner/repo", "error " + std::string(kNoRepository)},
      {"https://git@forge.example:owner/repo", "error " + std::string(kNoRepository)},
      {"mailto:git@forge.example", "error " + std::string(kNoRepository)},
      {"file:///owner/repo", "error " + std::string(kNoRepository)},
      {"owner/repo", "error " + std::string(kNoRepository)},
      // On the service, but the path is no owner/repo.
      {"https://forge.example/owner/repo/", "error " + std::string(kBadSlug)},
      {"git@forge.example:/owner/repo.git", "error " + std::string(kBadSlug)},
      {"git@forge.example:", "error " + std::string(kBadSlug)},
      {"git@forge.example:owner/repo/", "error " + std::string(kBadSlug)},
      {"https://forge.example", "error " + std::string(kBadSlug)},
      {"https://forge.example/", "error " + std::string(kBadSlug)},
      {"https://forge.example/owner", "error " + std::string(kBadSlug)},
      {"https://forge.example/owner/re%20po", "error " + std::string(kBadSlug)},
      {"https://forge.example/o/r/x.git", "error " + std::string(kBadSlug)},
  };
  for (const auto& [remote, expected] : cases) {
    testing::TempDir dir;
    git(dir.str(), {"init", "-q"});
    git(dir.str(), {"config", "remote.origin.url", remote});
    EXPECT_EQ(outcome(resolved_in(dir.path())), expected) << remote;
  }
}

TEST_F(RepositoryTest, TrimsWhiteSpaceAroundTheRemote) {
  if (git_is_missing()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  // git prints the value with its own line feed after it; the value itself
  // carries spaces, a line break, an ideographic and a no-break space.
  make_working_copy(" \t\xE3\x80\x80https://forge.example/owner/repo.git\xC2\xA0\n ");
  EXPECT_EQ(outcome(resolved_in(root_.path())), "ok owner/repo");
}

TEST_F(RepositoryTest, RefusesAWorkingCopyWithoutOrigin) {
  if (git_is_missing()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  make_working_copy(std::nullopt);
  EXPECT_EQ(outcome(resolved_in(root_.path())),
            "error " + std::string(kNoRepository));
}

TEST_F(RepositoryTest, RefusesADirectoryOutsideAnyWorkingCopy) {
  if (git_is_missing()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  EXPECT_EQ(outcome(resolved_in(root_.path())),
            "error " + std::string(kNoRepository));
}

TEST_F(RepositoryTest, AsksGitInTheCurrentDirectoryByDefault) {
  if (git_is_missing()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  make_working_copy("git@forge.example:from/cwd.git");
  EXPECT_EQ(outcome(resolved_in(root_.path())), "ok from/cwd");
}

TEST_F(RepositoryTest, ReportsAGitThatCannotBeStarted) {
  testing::TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.str());
  auto result = resolved_in(root_.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kNoRepository);
  EXPECT_NE(result.error().cause.find("(os error "), std::string::npos) << result.error().cause;
}

TEST_F(RepositoryTest, TakesRepoExactlyAsTypedWithoutRunningGit) {
  // Neither git nor a working copy is reachable: a git run would fail with
  // the other message.
  testing::TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.str());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"owner/repo", "ok owner/repo"},
      {"owner/repo.git", "ok owner/repo.git"},
      {"Owner-1/re_po.x", "ok Owner-1/re_po.x"},
      {"a/.b", "ok a/.b"},
      {"", "error " + std::string(kBadSlug)},
      {" owner/repo", "error " + std::string(kBadSlug)},
      {"owner/repo ", "error " + std::string(kBadSlug)},
      {"owner/repo\n", "error " + std::string(kBadSlug)},
      {"a/b/c", "error " + std::string(kBadSlug)},
      {"owner", "error " + std::string(kBadSlug)},
      {"/repo", "error " + std::string(kBadSlug)},
      {"owner/", "error " + std::string(kBadSlug)},
      {"owner//repo", "error " + std::string(kBadSlug)},
      {"owner/..", "error " + std::string(kBadSlug)},
      {"./repo", "error " + std::string(kBadSlug)},
      {"own\xC3\xA9r/repo", "error " + std::string(kBadSlug)},
      {"owner/re%2Fpo", "error " + std::string(kBadSlug)},
      {"https://forge.example/owner/repo", "error " + std::string(kBadSlug)},
  };
  for (const auto& [repo, expected] : cases) {
    EXPECT_EQ(outcome(resolve_repository(repo, kHost)), expected) << repo;
  }
}

}  // namespace
}  // namespace vask::context
