/*
 * Drives download_artifact_file against a scripted HTTP transport and a real temporary directory,
 * covering which URLs are refused, the form in which accepted ones are requested, and what happens
 * when something already occupies the target. Outcomes are judged from three sides: the returned
 * message or file, the requests the transport recorded, and what is left on disk. Counting
 * directory entries shows that no temporary file stays behind.
 */
#include "artifacts/download_artifact_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/files_on_disk.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"

namespace vask::artifacts {
namespace {

namespace fs = std::filesystem;
using vask::testing::read_file;

const std::string kBase = testing::kTestApiBase;
// The originals sit in an unnamed namespace and cannot be shared, so a change of wording has to be
// made in both places.
const char kForeign[] = "成果物の取得先がCI APIと一致しません。認証情報は送信していません";
const char kBadUrl[] = "成果物のURLが不正です";

// The directory and target last for the whole test while the client is rebuilt on every fetch, so
// a test that loops over cases has to clear the target itself.
class DownloadArtifactFile : public ::testing::Test {
 protected:
  // Downloads `url` into a fresh target with `script` as the service.
  Result<DownloadedFile> fetch(const std::string& url, std::deque<testing::ScriptedResponse> script,
                               std::uint64_t size = 4) {
    auto made = testing::make_scripted_client(std::move(script), kBase);
    fake = made.fake;
    client = std::make_unique<api::CiClient>(std::move(made.client));
    // Clobber is fixed to false here; tests that need it call the function directly.
    auto result = download_artifact_file(*client, url, target.string(), size, false);
    // A response left over means the expected request never went out. With an empty script this
    // proves nothing, so the refusal test looks at the recorded requests instead.
    EXPECT_TRUE(fake->unused().empty());
    return result;
  }

  testing::TempDir tmp;
  fs::path target = tmp.path() / "f.bin";
  // Not owned here, and replaced together with `client`, so a fetch's requests must be read before
  // the next fetch.
  testing::FakeHttpTransport* fake = nullptr;
  std::unique_ptr<api::CiClient> client;
};

// The message tells which check refused the URL: the English texts come from the parser, kForeign
// from the comparison with the API base, and kBadUrl from the three numbers once the prefix has
// matched. So "download" without its slash is foreign, while "download/" is merely bad.
TEST_F(DownloadArtifactFile, UrlsOutsideTheDownloadEndpointAreNeverRequested) {
  const std::string path = "/user/settings/actions/runners/vask-ci/api/ci/";
  const struct {
    std::string url;
    std::string failure;
  } cases[] = {
      {"http://ci.vask.test" + path + "download/1/2/3", kForeign},
      {"https://other.example.invalid" + path + "download/1/2/3", kForeign},
      {"https://ci.vask.test.evil" + path + "download/1/2/3", kForeign},
      {"https://ci.vask.test:8443" + path + "download/1/2/3", kForeign},
      {"https://user@ci.vask.test" + path + "download/1/2/3", kForeign},
      {"https://:secret@ci.vask.test" + path + "download/1/2/3", kForeign},
      {"https://user:@ci.vask.test" + path + "download/1/2/3", kForeign},
      {kBase + "download/1/2/3?x=1", kForeign},
      {kBase + "download/1/2/3?", kForeign},
      {kBase + "download/1/2/3#", kForeign},
      {kBase + "download/1/2/3#part", kForeign},
      {kBase + "downloads/1/2/3", kForeign},
      {kBase + "download", kForeign},
      {"https://ci.vask.test/download/1/2/3", kForeign},
      {kBase + "download/../../other/download/1/2/3", kForeign},
      {kBase + "download/%2e%2e/%2E%2E/other/download/1/2/3", kForeign},
      {"mailto:someone@ci.vask.test", kForeign},
      {"file:///user/settings/actions/runners/vask-ci/api/ci/download/1/2/3", kForeign},
      {kBase + "download/1/2", kBadUrl},
      {kBase + "download/1/2/3/", kBadUrl},
      {kBase + "download/1/2/3/4", kBadUrl},
      {kBase + "download/1/0/3", kBadUrl},
      {kBase + "download/1/000/3", kBadUrl},
      {kBase + "download/1/x/3", kBadUrl},
      {kBase + "download/1/-2/3", kBadUrl},
      {kBase + "download/1/+/3", kBadUrl},
      {kBase + "download/1/++2/3", kBadUrl},
      {kBase + "download//2/3", kBadUrl},
      {kBase + "download/1/%32/3", kBadUrl},
      {kBase + "download/1/2/18446744073709551616", kBadUrl},
      {kBase + "download/", kBadUrl},
      {"download/1/2/3", "relative URL without a base"},
      {"/user/settings/actions/runners/vask-ci/api/ci/download/1/2/3", "relative URL without a base"},
      {"https://" + path + "download/1/2/3", kForeign},
      {"https://@" + path + "download/1/2/3", "empty host"},
      {"https://ci vask.test" + path + "download/1/2/3", "invalid domain character"},
      {"https://ci.vask.test:99999" + path + "download/1/2/3", "invalid port number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = fetch(c.url, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.failure);
    EXPECT_TRUE(fake->requests().empty());
    // The directory is shared by all cases, and the URL check comes before the staged file is
    // made, so not even a temporary file may show up.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
}

// Parsing drops the default port 443, lower-cases scheme and host, resolves "x/.." and "%2e", and
// trims the space and newline around the text. The numbers are checked but not rewritten, so
// "+1/007/3" is sent as it stands.
TEST_F(DownloadArtifactFile, AcceptedUrlsAreRequestedInTheirNormalisedForm) {
  const struct {
    std::string url;
    std::string requested;
  } cases[] = {
      {kBase + "download/1/2/3", kBase + "download/1/2/3"},
      {kBase + "download/+1/007/3", kBase + "download/+1/007/3"},
      {kBase + "download/1/2/18446744073709551615", kBase + "download/1/2/18446744073709551615"},
      {"https://ci.vask.test:443/user/settings/actions/runners/vask-ci/api/ci/download/1/2/3",
       kBase + "download/1/2/3"},
      {"HTTPS://CI.Vask.TEST/user/settings/actions/runners/vask-ci/api/ci/download/4/5/6",
       kBase + "download/4/5/6"},
      {kBase + "x/../download/%2e/1/2/3", kBase + "download/1/2/3"},
      {" " + kBase + "download/1/2/3\n", kBase + "download/1/2/3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    testing::ScriptedResponse body;
    body.url = c.requested;
    body.body = "data";
    auto result = fetch(c.url, {body});
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->path, target.string());
    EXPECT_EQ(result->size_bytes, 4u);
    // Written out as a constant, the SHA-256 of the four bytes "data", so that the digest is not
    // checked against its own code.
    EXPECT_EQ(result->sha256, "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7");
    EXPECT_EQ(read_file(target), "data");
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].url, c.requested);
    // Without clobber, a file left here would get the next case refused before its request.
    fs::remove(target);
  }
}

// The link gets past the early existence check: fetch expects the scripted response to be used,
// and the error is the one for the final placing, not the message that suggests --clobber.
TEST_F(DownloadArtifactFile, DanglingLinkAtTheTargetIsNotFollowedOrReplaced) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_symlink(tmp.path() / "nowhere", target);
  testing::ScriptedResponse body;
  body.url = kBase + "download/1/2/3";
  body.body = "data";
  auto result = fetch(kBase + "download/1/2/3", {body});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, testing::exists_failure());
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
  // The one entry is the link itself, so the staged file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// With clobber the link itself is replaced; what it pointed to is never
// written or created.
TEST_F(DownloadArtifactFile, DanglingLinkAtTheTargetIsReplacedItselfWithClobber) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_symlink(tmp.path() / "nowhere", target);
  testing::ScriptedResponse body;
  body.url = kBase + "download/1/2/3";
  body.body = "data";
  auto made = testing::make_scripted_client({body}, kBase);
  auto result = download_artifact_file(made.client, kBase + "download/1/2/3", target.string(), 4, true);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "data");
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
  // The one entry is now the stored file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// A directory or a FIFO at the target: refused before the request without
// clobber; with it, the directory makes the rename fail at once and the FIFO
// is replaced. Nothing ever opens the target, so nothing can hang on it.
// (Windows has no FIFOs among its files.)
TEST_F(DownloadArtifactFile, DirectoryOrFifoAtTheTargetNeverHangs) {
  struct Case {
    const char* what;
    bool fifo;
    bool clobber;
    std::string error;  // empty: stored
  };
  // The text of the early refusal, which comes before any request.
  const std::string exists = "既存ファイルを上書きしません: " + target.string() + " (--clobber で明示できます)";
  const Case cases[] = {
      {"directory", false, false, exists},
      {"directory with clobber", false, true, testing::directory_at_target_failure()},
      {"fifo", true, false, exists},
      {"fifo with clobber", true, true, ""},
  };
  for (const Case& c : cases) {
    if (c.fifo && !testing::file_system_has_fifos()) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(target);
    if (c.fifo) {
      ASSERT_TRUE(testing::make_fifo(target));
    } else {
      fs::create_directory(target);
      // Gives the directory some content, whose survival is checked after the failure.
      std::ofstream(target / "inside") << "kept";
    }
    auto transport = std::make_unique<testing::FakeHttpTransport>();
    // Taken before the transport is moved into the client, which owns it from then on.
    auto* seen = transport.get();
    testing::ScriptedResponse body;
    body.url = kBase + "download/1/2/3";
    body.body = "data";
    // Without clobber no request is made, so a scripted response would stay unused and fail the
    // check below.
    if (c.clobber) transport->add(body);
    auto made = api::CiClient::create("tok", kBase, std::move(transport));
    ASSERT_TRUE(made.ok());
    auto result = download_artifact_file(*made, kBase + "download/1/2/3", target.string(), 4, c.clobber);
    EXPECT_TRUE(seen->unused().empty());
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(read_file(target), "data");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.error);
      // A FIFO is checked by its type alone, since reading one that has no writer would block the
      // test.
      EXPECT_EQ(c.fifo ? fs::is_fifo(target) : read_file(target / "inside") == "kept", true);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace vask::artifacts
