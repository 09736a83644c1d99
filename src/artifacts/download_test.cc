/*
 * Runs the download command against scripted HTTP answers and compares its result message, printed
 * output, requested URLs and the files left on disk. A test sets the options, then passes run() a
 * status document followed by the answers for the files it expects to be fetched, in listing
 * order. run() fails the test when an answer is left over, and requested() shows where the command
 * stopped. Options, output directory and transport last for the whole test, so a second run()
 * starts from what the first left behind.
 */
#include "artifacts/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/files_on_disk.h"
#include "support/platform_differences.h"
#include "support/temp_dir.h"
#include "support/parsed_options.h"

namespace vask::artifacts {
namespace {

namespace fs = std::filesystem;
using vask::testing::printed_path;
using vask::testing::read_file;
using vask::testing::tree;
using nlohmann::json;

const std::string kBase = testing::kTestApiBase;
const std::string kStatusUrl = kBase + "status?repo=o%2Fr";
const char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string file_url(int n) { return kBase + "download/1/2/" + std::to_string(n); }

json entry(const std::string& name, const std::string& path, int n, std::uint64_t size) {
  return {{"name", name}, {"path", path}, {"download_url", file_url(n)}, {"size_bytes", size}};
}

// The extra members are merged last, so they would replace schema_version or artifacts if they
// used those keys. List elements need not be objects.
testing::ScriptedResponse status(std::vector<json> artifacts, json extra = json::object()) {
  json doc = {{"schema_version", 1}, {"artifacts", json(std::move(artifacts))}};
  doc.update(extra);
  return testing::json_response(kStatusUrl, doc.dump());
}

testing::ScriptedResponse file(int n, std::string body, long code = 200) {
  testing::ScriptedResponse r;
  r.url = file_url(n);
  r.status = code;
  r.headers = {{"Content-Type", "application/octet-stream"}};
  r.body = std::move(body);
  return r;
}

class Download : public ::testing::Test, public testing::CommandHarness {
 protected:
  void SetUp() override {
    // Expected paths are compared as text, so links in the temporary directory's own path are
    // resolved here; otherwise a path the command has resolved could differ.
    root = fs::canonical(tmp.path());
    out_dir = root / "out";
    options.dir = out_dir.string();
    columns = 100;
  }

  // Runs the command against the scripted answers; "" on success.
  std::string run(std::deque<testing::ScriptedResponse> script) {
    for (auto& answer : script) fake->add(std::move(answer));
    // The transport keeps the requests of earlier runs in the same test, so the count before this
    // run marks where requested() starts.
    first_request = fake->requests().size();
    command::CommandEnv command_env = env();
    auto result = download_artifacts(options, command_env);
    // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(fake->unused().empty()) << "answers never asked for";
    return result.ok() ? "" : result.error().message;
  }

  // The URLs the last run requested.
  std::vector<std::string> requested() const {
    std::vector<std::string> urls;
    for (std::size_t i = first_request; i < fake->requests().size(); ++i) urls.push_back(fake->requests()[i].url);
    return urls;
  }

  testing::TempDir tmp;
  fs::path root;
  fs::path out_dir;
  cli::Download options = testing::parsed_options<cli::Download>({"download", "-r", "o/r"});
  std::size_t first_request = 0;
};

TEST_F(Download, StoresEveryFileUnderItsArtifactAndPrintsOneLineEach) {
  auto big = file(2, "");
  big.generated_size = 200000;
  // 200000 bytes in pieces of 70000 make 70000 + 70000 + 60000, so the content ends with a short
  // piece.
  big.chunk = 70000;
  EXPECT_EQ(run({status({entry("dist", "a.txt", 1, 5), entry("dist", "sub/b.bin", 2, 200000),
                         entry("docs", "c", 3, 0)}),
                 file(1, "hello"), big, file(3, "")}),
            "");
  EXPECT_EQ(out.str(), printed_path(out_dir / "dist/a.txt") + " (5 bytes)\n" +
                           printed_path(out_dir / "dist/sub/b.bin") + " (200000 bytes)\n" +
                           printed_path(out_dir / "docs/c") + " (0 bytes)\n");
  EXPECT_EQ(tree(out_dir), (std::vector<std::string>{"dist/", "dist/a.txt", "dist/sub/", "dist/sub/b.bin", "docs/",
                                                      "docs/c"}));
  EXPECT_EQ(read_file(out_dir / "dist/a.txt"), "hello");
  EXPECT_EQ(fs::file_size(out_dir / "dist/sub/b.bin"), 200000u);
  EXPECT_EQ(read_file(out_dir / "docs/c"), "");
  // ASSERT, because the loop below indexes requests 1 to 3 and would read past the end if fewer
  // had been made. Request 0 is the status document.
  ASSERT_EQ(requested(), (std::vector<std::string>{kStatusUrl, file_url(1), file_url(2), file_url(3)}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(testing::sent(fake->requests()[i]), testing::transfer_request(file_url(i)));
}

TEST_F(Download, ATerminalSeesProgressThatIsErasedBeforeEachResultLine) {
  terminal = true;
  clock.set_tick(std::chrono::milliseconds(40));
  auto big = file(2, "");
  big.generated_size = 300000;
  big.chunk = 65536;
  EXPECT_EQ(run({status({entry("dist", "sub/b.bin", 2, 300000)}), big}), "");
  EXPECT_EQ(out.str(), printed_path(out_dir / "dist/sub/b.bin") + " (300000 bytes)\n");
  const std::string shown = err.str();
  // Redrawn in place, on one line, and erased at the end.
  EXPECT_NE(shown.find("\rdist / sub/b.bin  "), std::string::npos) << shown;
  // 300000 / 1024 = 292.97, shown with one decimal as 293.0 KiB.
  EXPECT_NE(shown.find(" / 293.0 KiB ("), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  // The last 11 characters: carriage return (1), cursor right (3), erase to end of screen (3),
  // carriage return (1), erase to end of line (3). Nothing may be drawn after them.
  EXPECT_EQ(shown.substr(shown.size() - 11), "\r\x1b[C\x1b[J\r\x1b[K");
}

// Size, chunk and clock tick match the terminal test above, where progress does appear, so the
// empty error stream is due to the json option.
TEST_F(Download, JsonModeShowsNoProgressEvenOnATerminal) {
  terminal = true;
  options.json = true;
  clock.set_tick(std::chrono::milliseconds(40));
  auto big = file(2, "");
  big.generated_size = 300000;
  big.chunk = 65536;
  EXPECT_EQ(run({status({entry("dist", "b.bin", 2, 300000)}), big}), "");
  EXPECT_EQ(err.str(), "");
}

TEST_F(Download, JsonPrintsOneDocumentWithTheDigests) {
  options.json = true;
  auto big = file(2, "");
  big.generated_size = 150000;
  // The member "other" is absent from the expected output: the run members are picked by name, not
  // copied wholesale.
  EXPECT_EQ(run({status({entry("dist", "a.txt", 1, 5), entry("dist", "b.bin", 2, 150000), entry("e", "z", 3, 0)},
                        {{"repository", "o/r"}, {"run_id", 42}, {"run_number", 7}, {"other", true}}),
                 file(1, "hello"), big, file(3, "")}),
            "");
  // The digests of "hello", of the 150000 generated bytes and of nothing.
  const char kHelloDigest[] = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
  const char kGeneratedDigest[] = "9beb29aa8c4fa7797277f190bdf2b5b1869b51b2641e5e64f8cbb87437abf34f";
  EXPECT_EQ(read_file(out_dir / "dist/a.txt"), "hello");
  std::string generated(150000, '\0');
  for (std::size_t i = 0; i < generated.size(); ++i) generated[i] = testing::generated_byte(i);
  EXPECT_EQ(read_file(out_dir / "dist/b.bin"), generated);
  EXPECT_EQ(read_file(out_dir / "e/z"), "");
  const std::string a = json(printed_path(out_dir / "dist/a.txt")).dump();
  const std::string b = json(printed_path(out_dir / "dist/b.bin")).dump();
  const std::string z = json(printed_path(out_dir / "e/z")).dump();
  // The keys stand in alphabetical order because nlohmann::json sorts object members by default.
  // The files keep the order of the list.
  EXPECT_EQ(out.str(), "{\"files\":[{\"path\":" + a + ",\"sha256\":\"" + kHelloDigest +
                           "\",\"size_bytes\":5},{\"path\":" + b + ",\"sha256\":\"" + kGeneratedDigest +
                           "\",\"size_bytes\":150000},{\"path\":" + z + ",\"sha256\":\"" + kEmptyDigest +
                           "\",\"size_bytes\":0}],\"repository\":\"o/r\",\"run_id\":42,\"run_number\":7,"
                           "\"schema_version\":1}\n");
}

TEST_F(Download, JsonShowsMissingRunMembersAsNull) {
  options.json = true;
  EXPECT_EQ(run({status({entry("d", "f", 1, 1)}), file(1, "x")}), "");
  EXPECT_EQ(out.str(), "{\"files\":[{\"path\":" + json(printed_path(out_dir / "d/f")).dump() +
                           ",\"sha256\":\"2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881\","
                           "\"size_bytes\":1}],\"repository\":null,\"run_id\":null,\"run_number\":null,"
                           "\"schema_version\":1}\n");
}

TEST_F(Download, NamedArtifactIsSelectedExactlyAndLandsDirectly) {
  options.artifact = "dist";
  // The other names differ from the requested one by case or by a trailing space and must not
  // match. The bare string is passed over here, whereas a malformed entry fails the command when
  // no name is given.
  EXPECT_EQ(run({status({entry("Dist", "x", 1, 1), entry("dist", "bin/tool", 2, 4), entry("dist ", "y", 3, 1),
                         "not an object"}),
                 file(2, "tool")}),
            "");
  EXPECT_EQ(out.str(), printed_path(out_dir / "bin/tool") + " (4 bytes)\n");
  // With a name given there is no dist/ level: bin/tool starts at the output directory. Without
  // one it would be dist/bin/tool.
  EXPECT_EQ(tree(out_dir), (std::vector<std::string>{"bin/", "bin/tool"}));
}

TEST_F(Download, ListProblemsFailBeforeAnyFileAndTheOutputDirectoryStillExists) {
  out_dir = root / "new/deeper/out";
  options.dir = out_dir.string();
  const json good = entry("dist", "a", 1, 1);
  json no_url = entry("dist", "b", 2, 1);
  no_url["download_url"] = nullptr;
  // Builds a list of one entry that is valid except for its size. A discarded JSON value means
  // that size_bytes is left out.
  const auto sized = [](json size) {
    json e = {{"download_url", file_url(1)}, {"name", "d"}, {"path", "a"}};
    if (!size.is_discarded()) e["size_bytes"] = std::move(size);
    return json::array({e});
  };
  const char* kNothing = "指定した成果物はまだありません。vask ci status でアップロード状態を確認してください";
  // In a row, null artifacts leaves the member out of the document, and an empty artifact means no
  // name was asked for. Rows with several defects fix the order of the checks: with name and path
  // both missing the name is reported, with path and size missing the path is. Sizes must be JSON
  // integers: 1e1 equals 10 but parses as a float, and 18446744073709551616 is 2^64, one above the
  // largest 64-bit unsigned value, so it becomes a float too.
  const struct {
    const char* what;
    json artifacts;
    json extra;  // other members of the status document
    std::optional<std::string> artifact;
    const char* failure;
  } cases[] = {
      {"no list", nullptr, json::object(), {}, "成果物一覧がありません"},
      {"list not an array", json::object({{"a", 1}}), json::object(), {}, "成果物一覧がありません"},
      {"empty list", json::array(), json::object(), {}, kNothing},
      {"empty list, one named", json::array(), json::object(), "dist", kNothing},
      {"name not found", json::array({good}), json::object(), "docs", kNothing},
      {"one file still uploading", json::array({good, no_url}), json::object(), {},
       "成果物はアップロード中、または保持期限切れです"},
      {"entry not an object", json::array({good, 5}), json::object(), {},
       "成果物はアップロード中、または保持期限切れです"},
      {"truncated", json::array({good}), {{"artifacts_truncated", true}}, "dist",
       "成果物一覧が上限に達しています。管理者に確認してください"},
      // Only the JSON value true counts as truncated; these go on to the entry checks.
      {"truncated as text", json::array({json::object({{"download_url", file_url(1)}})}),
       {{"artifacts_truncated", "true"}}, {}, "成果物名がありません"},
      {"truncated as number", json::array({json::object({{"download_url", file_url(1)}, {"name", "d"}})}),
       {{"artifacts_truncated", 1}}, {}, "成果物パスがありません"},
      {"name a number", json::array({json::object({{"download_url", file_url(1)}, {"name", 3}, {"path", "a"}})}),
       json::object(), {}, "成果物名がありません"},
      {"bad path", json::array({entry("d", "../a", 1, 1)}), json::object(), {}, "成果物のパスが出力先の外を指しています"},
      {"bad name", json::array({entry("d/e", "a", 1, 1)}), json::object(), {}, "成果物名にディレクトリが含まれています"},
      {"size a float", sized(10.0), json::object(), {}, "成果物サイズが不正です"},
      {"size negative", sized(-1), json::object(), {}, "成果物サイズが不正です"},
      {"size a string", sized("10"), json::object(), {}, "成果物サイズが不正です"},
      {"size an exponent", sized(json::parse("1e1")), json::object(), {}, "成果物サイズが不正です"},
      {"size too large", sized(json::parse("18446744073709551616")), json::object(), {}, "成果物サイズが不正です"},
      {"size missing", sized(json(json::value_t::discarded)), json::object(), {}, "成果物サイズが不正です"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options.artifact = c.artifact;
    json doc = c.extra;
    doc["schema_version"] = 1;
    if (!c.artifacts.is_null()) doc["artifacts"] = c.artifacts;
    EXPECT_EQ(run({testing::json_response(kStatusUrl, doc.dump())}), c.failure);
    // Some lists start with a good entry, so a lone status request shows that the whole list is
    // checked before the first transfer.
    EXPECT_EQ(requested(), std::vector<std::string>{kStatusUrl});
    EXPECT_TRUE(fs::is_directory(out_dir));
    // Directories are tolerated, but a stored file or a leftover temporary file from this row or
    // an earlier one fails the test.
    for (const auto& e : fs::recursive_directory_iterator(out_dir)) {
      EXPECT_TRUE(e.is_directory()) << e.path();
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(Download, StatusRequestFailureComesBeforeTheOutputDirectory) {
  // The counterpart of the test above: an unusable list still leaves the output directory behind,
  // while a failed status request must not create it.
  EXPECT_EQ(run({testing::json_response(kStatusUrl, "{}", 500)}),
            "HTTP 500: CIサービスを利用できません。権限と更新状況を確認してください");
  EXPECT_FALSE(fs::exists(out_dir));
}

TEST_F(Download, SizeMismatchLeavesNoFile) {
  // The entry declares 10 bytes; the bodies hold 11, 9 and 0. A short body is reported as
  // received/declared.
  const struct {
    std::string body;
    const char* failure;
  } cases[] = {
      {"12345678901", "成果物のサイズが応答と一致しません"},
      {"123456789", "成果物の転送が完了していません (9/10 bytes)"},
      {"", "成果物の転送が完了していません (0/10 bytes)"},
  };
  for (const auto& c : cases) {
    auto body = file(1, c.body);
    // Pieces of 4 bytes split the 11-byte body into 4 + 4 + 3, so the excess appears in the third
    // piece, after 8 bytes were already accepted.
    body.chunk = 4;
    EXPECT_EQ(run({status({entry("d", "f", 1, 10)}), body}), c.failure);
    // The artifact's directory stays, but no file does, so the next row can reuse d/f without
    // meeting the no-clobber check.
    EXPECT_EQ(tree(out_dir), std::vector<std::string>{"d/"});
  }
}

TEST_F(Download, ReadFailureAndRefusedStatusLeaveNoFile) {
  auto broken = file(1, "12345");
  // 5 of 10 bytes, then a read error: the transport's message is returned, not the
  // incomplete-transfer one that the short count alone would give.
  broken.body_error = "Connection reset by peer";
  EXPECT_EQ(run({status({entry("d", "f", 1, 10)}), broken}), "Connection reset by peer");
  EXPECT_EQ(tree(out_dir), std::vector<std::string>{"d/"});

  auto send_failed = file(1, "");
  send_failed.send_error = "Could not resolve host";
  EXPECT_EQ(run({status({entry("d", "f", 1, 10)}), send_failed}), "Could not resolve host");

  // A redirect counts as a failure: no second request is scripted, and the 8 bytes of its body
  // must not be stored as the file.
  EXPECT_EQ(run({status({entry("d", "f", 1, 10)}), file(1, "redirect", 302)}),
            "成果物の取得に失敗しました (HTTP 302)");
  EXPECT_EQ(tree(out_dir), std::vector<std::string>{"d/"});
}

TEST_F(Download, ExistingTargetIsRefusedBeforeItsRequestAndReplacedWithClobber) {
  fs::create_directories(out_dir / "d");
  std::ofstream(out_dir / "d/f") << "mine";
  EXPECT_EQ(run({status({entry("d", "f", 1, 3)})}),
            "既存ファイルを上書きしません: " + printed_path(out_dir / "d/f") + " (--clobber で明示できます)");
  EXPECT_EQ(requested(), std::vector<std::string>{kStatusUrl});
  EXPECT_EQ(read_file(out_dir / "d/f"), "mine");

  options.clobber = true;
  EXPECT_EQ(run({status({entry("d", "f", 1, 3)}), file(1, "new")}), "");
  EXPECT_EQ(read_file(out_dir / "d/f"), "new");
  EXPECT_EQ(tree(out_dir), (std::vector<std::string>{"d/", "d/f"}));
}

// The server lists the same file twice: the no-clobber check refuses the
// second before its request, and the first stays as stored.
TEST_F(Download, TheSameTargetListedTwiceIsRefusedBeforeTheSecondRequest) {
  // Both entries pass the list checks, as the target does not exist yet. The second is refused
  // because existence is checked per file, when the first is already in place.
  EXPECT_EQ(run({status({entry("d", "f", 1, 3), entry("d", "f", 2, 3)}), file(1, "one")}),
            "既存ファイルを上書きしません: " + printed_path(out_dir / "d/f") + " (--clobber で明示できます)");
  EXPECT_EQ(requested(), (std::vector<std::string>{kStatusUrl, file_url(1)}));
  EXPECT_EQ(read_file(out_dir / "d/f"), "one");
  EXPECT_EQ(tree(out_dir), (std::vector<std::string>{"d/", "d/f"}));
}

TEST_F(Download, AFailureOnTheSecondFileKeepsTheFirst) {
  // Three files are listed but two have answers: the 500 for the second ends the run, so the third
  // is not requested.
  EXPECT_EQ(run({status({entry("d", "one", 1, 3), entry("d", "two", 2, 3), entry("d", "three", 3, 3)}),
                 file(1, "111"), file(2, "oops", 500)}),
            "成果物の取得に失敗しました (HTTP 500)");
  EXPECT_EQ(out.str(), printed_path(out_dir / "d/one") + " (3 bytes)\n");
  EXPECT_EQ(tree(out_dir), (std::vector<std::string>{"d/", "d/one"}));
  EXPECT_EQ(read_file(out_dir / "d/one"), "111");
}

TEST_F(Download, LinkOutOfTheOutputDirectoryIsRefusedAndNothingIsWrittenThroughIt) {
  if (!testing::can_make_symlinks()) GTEST_SKIP() << testing::kNoSymlinks;
  fs::create_directories(out_dir);
  fs::create_directory(root / "elsewhere");
  // As text, out/d/sub/f lies inside the output directory; following the link d puts it in
  // root/elsewhere. The refusal therefore depends on resolving links, not on comparing names.
  fs::create_directory_symlink(root / "elsewhere", out_dir / "d");
  EXPECT_EQ(run({status({entry("d", "sub/f", 1, 1)})}), "出力先の外への書き込みを拒否しました");
  EXPECT_EQ(requested(), std::vector<std::string>{kStatusUrl});
  // Empty means that not even the directory sub was made through the link.
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

}  // namespace
}  // namespace vask::artifacts
