// `download` end to end: the files it leaves on disk, what it prints, the
// requests the service saw, and the download URLs it refuses to follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;
using vask::testing::tree;

std::string url(std::string_view name) { return std::string(kApiBase) + std::string(name); }

const std::string kStatusRoute = route("status?repo=o%2Fr");
const std::string kReadme = "ようこそ\r\n\tタブも残ります\n";
const std::size_t kAppSize = 70000;  // more than one 64 KiB read

// The bytes the stand-in's "generated" body holds.
std::string generated(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

json artifact(std::string name, std::string path, std::size_t size, json download_url) {
  return {{"name", std::move(name)}, {"path", std::move(path)}, {"size_bytes", size}, {"download_url", download_url}};
}

json status_answer(json artifacts) {
  return {{"headers", header_list({{"Content-Type", "application/json"}})},
          {"json",
           {{"schema_version", 1},
            {"repository", "o/r"},
            {"run_id", 812},
            {"run_number", 7},
            {"status", "success"},
            {"artifacts", std::move(artifacts)}}}};
}

json run_scenario() {
  return scenario({
      {kStatusRoute,
       {status_answer(json::array({artifact("dist", "bin/app", kAppSize, url("download/812/1/1")),
                                   artifact("dist", "docs/読んでね.txt", kReadme.size(), url("download/812/1/2")),
                                   artifact("report", "report.xml", 6, url("download/812/2/3"))}))}},
      {route("download/812/1/1"), {{{"generated", kAppSize}}}},
      {route("download/812/1/2"), {{{"body", kReadme}}}},
      {route("download/812/2/3"), {{{"body", "<ok/>\n"}}}},
  });
}

std::vector<std::string> targets(const Outcome& outcome) {
  std::vector<std::string> sent;
  for (const json& r : outcome.requests()) sent.push_back(r.at("target"));
  return sent;
}

std::string sha256sum(const std::string& path) {
  platform::ProcessSpec spec;
  spec.argv = {"sha256sum", "-b", path};
  auto result = platform::run_process(spec);
  if (!result || result->exit_status != 0) {
    ADD_FAILURE() << "sha256sum failed for " << path;
    return "";
  }
  return result->out.substr(0, 64);
}

// Every file below `dir`, relative to it.
std::vector<std::string> files_below(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(DownloadTest, EveryArtifactFileIsStoredInItsOwnDirectoryAndListedWithItsSize) {
  testing::TempDir scratch;
  const fs::path out = fs::canonical(scratch.path()) / "out";
  Outcome outcome = run_vask(run_scenario(), {.args = {"download", "-r", "o/r", "--dir", (scratch.path() / "out").string()}});
  expect_outcome(outcome, 0,
                 shown_path(out / "dist/bin/app") + " (70000 bytes)\n" +
                     shown_path(out / "dist/docs/読んでね.txt") + " (" + std::to_string(kReadme.size()) +
                     " bytes)\n" + shown_path(out / "report/report.xml") + " (6 bytes)\n",
                 "");
  EXPECT_EQ(files_below(out),
            (std::vector<std::string>{"dist/bin/app", "dist/docs/読んでね.txt", "report/report.xml"}));
  EXPECT_TRUE(read_file((out / "dist/bin/app").string()) == generated(kAppSize));
  EXPECT_EQ(read_file((out / "dist/docs/読んでね.txt").string()), kReadme);
  EXPECT_EQ(read_file((out / "report/report.xml").string()), "<ok/>\n");

  EXPECT_EQ(targets(outcome), (std::vector<std::string>{kStatusRoute, route("download/812/1/1"),
                                                        route("download/812/1/2"), route("download/812/2/3")}));
  for (const json& r : outcome.requests()) {
    const auto headers = headers_of(r);
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        std::pair<std::string, std::string>{"Authorization", "Bearer e2e-token"}),
              headers.end())
        << r.dump();
  }
}

TEST(DownloadTest, TheJsonDocumentNamesEachStoredFileWithItsDigest) {
  testing::TempDir scratch;
  const fs::path out = fs::canonical(scratch.path());
  Outcome outcome = run_vask(run_scenario(), {.args = {"download", "-r", "o/r", "--artifact", "dist", "--json",
                                                       "--dir", scratch.str()}});
  const std::string app = (out / "bin/app").string();
  const std::string readme = (out / "docs/読んでね.txt").string();
  ASSERT_EQ(files_below(out), (std::vector<std::string>{"bin/app", "docs/読んでね.txt"}));
  EXPECT_TRUE(read_file(app) == generated(kAppSize));
  EXPECT_EQ(read_file(readme), kReadme);
  expect_outcome(outcome, 0,
                 R"({"files":[{"path":)" + json(shown_path(app)).dump() + R"(,"sha256":")" + sha256sum(app) +
                     R"(","size_bytes":70000},{"path":)" + json(shown_path(readme)).dump() + R"(,"sha256":")" + sha256sum(readme) +
                     R"(","size_bytes":)" + std::to_string(kReadme.size()) +
                     R"(}],"repository":"o/r","run_id":812,"run_number":7,"schema_version":1})" + "\n",
                 "");
  EXPECT_EQ(targets(outcome),
            (std::vector<std::string>{kStatusRoute, route("download/812/1/1"), route("download/812/1/2")}));
}

TEST(DownloadTest, AnExistingFileIsKeptAndNotFetchedUnlessClobberIsGiven) {
  testing::TempDir scratch;
  const fs::path out = fs::canonical(scratch.path());
  fs::create_directories(out / "report");
  std::ofstream(out / "report/report.xml", std::ios::binary) << "old report\n";

  // The files before it are fetched and stay; its own request is never sent.
  Outcome refused = run_vask(run_scenario(), {.args = {"download", "-r", "o/r", "--dir", scratch.str()}});
  expect_outcome(refused, 1,
                 shown_path(out / "dist/bin/app") + " (70000 bytes)\n" + shown_path(out / "dist/docs/読んでね.txt") +
                     " (" + std::to_string(kReadme.size()) + " bytes)\n",
                 "既存ファイルを上書きしません: " + shown_path(out / "report/report.xml") + " (--clobber で明示できます)\n");
  EXPECT_EQ(targets(refused), (std::vector<std::string>{kStatusRoute, route("download/812/1/1"),
                                                        route("download/812/1/2")}));
  EXPECT_EQ(read_file((out / "report/report.xml").string()), "old report\n");
  EXPECT_EQ(files_below(out), (std::vector<std::string>{"dist/bin/app", "dist/docs/読んでね.txt", "report/report.xml"}));

  Outcome replaced = run_vask(run_scenario(), {.args = {"download", "-r", "o/r", "--artifact", "report",
                                                        "--dir", (out / "report").string(), "--clobber"}});
  expect_outcome(replaced, 0, shown_path(out / "report/report.xml") + " (6 bytes)\n", "");
  EXPECT_EQ(read_file((out / "report/report.xml").string()), "<ok/>\n");
  EXPECT_EQ(files_below(out), (std::vector<std::string>{"dist/bin/app", "dist/docs/読んでね.txt", "report/report.xml"}));
  EXPECT_EQ(targets(replaced), (std::vector<std::string>{kStatusRoute, route("download/812/2/3")}));
}

// A link inside the output directory that leads out of it (a symbolic link
// here; Windows programs see through it as through a junction) refuses the
// artifact behind it, and nothing is written through it.
TEST(DownloadTest, ALinkInsideTheOutputDirectoryLeadingOutsideIsRefused) {
  testing::TempDir scratch;
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "out");
  fs::create_directories(root / "outside");
  fs::create_directory_symlink("../outside", root / "out/dist");
  Outcome outcome = run_vask(run_scenario(), {.args = {"download", "-r", "o/r", "--dir", (root / "out").string()}});
  expect_outcome(outcome, 1, "", "出力先の外への書き込みを拒否しました\n");
  EXPECT_EQ(targets(outcome), std::vector<std::string>{kStatusRoute});
  EXPECT_TRUE(files_below(root / "outside").empty());
}

// A target path beyond the 260 characters of Windows' classic limit is
// written and printed whole. (Its directory stays shorter: wine 8 cannot
// give the final path of a directory much longer than that.)
TEST(DownloadTest, ATargetPathLongerThan260CharactersIsStored) {
  testing::TempDir scratch;
  const fs::path dir = fs::canonical(scratch.path()) / std::string(60, 'a') / std::string(60, 'b');
  const std::string long_name = std::string(200, 'f') + ".txt";
  Outcome outcome = run_vask(
      scenario({{kStatusRoute, {status_answer(json::array({artifact("dist", long_name, 6, url("download/812/2/3"))}))}},
                {route("download/812/2/3"), {{{"body", "<ok/>\n"}}}}}),
      {.args = {"download", "-r", "o/r", "--dir", dir.string()}});
  const fs::path target = dir / "dist" / long_name;
  ASSERT_GT(shown_path(target).size(), 260u);
  expect_outcome(outcome, 0, shown_path(target) + " (6 bytes)\n", "");
  EXPECT_EQ(read_file(target.string()), "<ok/>\n");
}

// Arguments that are not ASCII arrive as typed (on Windows from the wide
// command line, whatever the code page): the artifact is picked by its
// name, and the directory is made under its own name and printed as such.
TEST(DownloadTest, ArgumentsThatAreNotAsciiAreTakenAsTyped) {
  testing::TempDir scratch;
  const fs::path dir = fs::canonical(scratch.path()) / "成果物 ①";
  Outcome outcome = run_vask(
      scenario({{kStatusRoute,
                 {status_answer(json::array({artifact("報告", "a.txt", 6, url("download/812/2/3")),
                                             artifact("報", "b.txt", 6, url("download/812/2/4"))}))}},
                {route("download/812/2/3"), {{{"body", "<ok/>\n"}}}}}),
      {.args = {"download", "-r", "o/r", "--artifact", "報告", "--dir", dir.string()}});
  expect_outcome(outcome, 0, shown_path(dir / "a.txt") + " (6 bytes)\n", "");
  EXPECT_EQ(read_file((dir / "a.txt").string()), "<ok/>\n");
  EXPECT_EQ(targets(outcome), (std::vector<std::string>{kStatusRoute, route("download/812/2/3")}));
}

// A directory name on disk may be any bytes, a JSON document only Unicode
// text: with --json such a directory is refused before any file is fetched,
// and the failure report, itself JSON, shows the path escaped. Without
// --json the same directory serves as any other.
TEST(DownloadTest, ADirectoryNameThatIsNotUtf8IsRefusedWithJsonBeforeAnyFileIsFetched) {
  const std::string refusal = "出力先のパスがUTF-8ではないため --json で出力できません: ";
  const auto error_document = [&](const std::string& escaped_path) {
    return R"({"error":{"code":"ci_request_failed","message":")" + refusal + R"(\")" + escaped_path +
           R"(\""},"schema_version":1})" + "\n";
  };
  testing::TempDir scratch;
  const fs::path root = fs::canonical(scratch.path());
  const json one_file = scenario({{kStatusRoute, {status_answer(json::array({artifact("report", "report.xml", 6,
                                                                                      url("download/812/2/3"))}))}},
                                  {route("download/812/2/3"), {{{"body", "<ok/>\n"}}}}});

  // Named so by --dir: refused before the status request, nothing created.
  const fs::path named = root / "named\xff";
  Outcome by_name = run_vask(one_file, {.args = {"download", "-r", "o/r", "--json", "--dir", named.string()}});
  expect_outcome(by_name, 1, error_document(root.string() + "/named\\\\xff"), "");
  EXPECT_TRUE(by_name.requests().empty());
  EXPECT_FALSE(fs::exists(named));

  // A valid --dir inside a working directory so named: its canonical form
  // is known once it exists, and no file is fetched into it.
  const fs::path inside = root / "cwd\xfe";
  fs::create_directories(inside);
  Outcome by_cwd = run_vask(one_file, {.args = {"download", "-r", "o/r", "--json", "--dir", "out"},
                                       .cwd = inside.string()});
  expect_outcome(by_cwd, 1, error_document(root.string() + "/cwd\\\\xfe/out"), "");
  EXPECT_EQ(targets(by_cwd), std::vector<std::string>{kStatusRoute});
  EXPECT_EQ(tree(inside), std::vector<std::string>{"out/"});

  Outcome as_text = run_vask(one_file, {.args = {"download", "-r", "o/r", "--dir", named.string()}});
  expect_outcome(as_text, 0, (named / "report/report.xml").string() + " (6 bytes)\n", "");
  EXPECT_EQ(read_file(named / "report/report.xml"), "<ok/>\n");
}

TEST(DownloadTest, AUrlOutsideTheDownloadEndpointIsNeverRequested) {
  const std::string foreign = "成果物の取得先がCI APIと一致しません。認証情報は送信していません\n";
  const std::string malformed = "成果物のURLが不正です\n";
  const std::string path = std::string(kApiPath) + "download/812/1/1";
  struct Case {
    std::string download_url, err;
  } cases[] = {
      {"https://files.vask.test" + path, foreign},
      {"http://ci.vask.test" + path, foreign},
      {"https://ci.vask.test:8443" + path, foreign},
      {"https://e2e@ci.vask.test" + path, foreign},
      {"https://:secret@ci.vask.test" + path, foreign},
      {url("download/812/1/1?x=1"), foreign},
      {url("download/812/1/1?"), foreign},
      {url("download/812/1/1#"), foreign},
      {url("download/%2e%2e/status/1/1/1"), foreign},
      {url("download/%2E%2e/%2e%2E/%2e%2e/download/1/1/1"), foreign},
      {url("download/812/1"), malformed},
      {url("download/812/1/1/"), malformed},
      {url("download/812/0/1"), malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.download_url);
    testing::TempDir scratch;
    // Had the tool gone there, the stand-in would have served the file for
    // any of these hosts and paths.
    Outcome outcome = run_vask(
        scenario({{kStatusRoute, {status_answer(json::array({artifact("dist", "app", 3, c.download_url)}))}},
                  {route("download/812/1/1"), {{{"body", "abc"}}}},
                  {route("status/1/1/1"), {{{"body", "abc"}}}},
                  {"/user/settings/actions/runners/vask-ci/download/1/1/1", {{{"body", "abc"}}}}}),
        {.args = {"download", "-r", "o/r", "--dir", scratch.str()}, .proxy_plain_http = true});
    expect_outcome(outcome, 1, "", c.err);
    EXPECT_EQ(targets(outcome), std::vector<std::string>{kStatusRoute});
    for (const json& r : outcome.records) {
      EXPECT_NE(r.at("type"), "proxy_request") << r.dump();
      if (r.at("type") == "connect") EXPECT_EQ(r.at("request_line"), "CONNECT ci.vask.test:443 HTTP/1.1");
    }
    EXPECT_TRUE(files_below(scratch.path()).empty());
  }
}

}  // namespace
}  // namespace vask::e2e
