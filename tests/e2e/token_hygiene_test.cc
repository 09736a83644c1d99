// The token goes to the service's own host in the Authorization header and
// nowhere else: not on any output stream, not into any file written, not
// into the proxy's CONNECT, not into a URL; whatever the command and
// however it ends.
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;

// The checks below are plain substring searches, so this value must not turn up in any fixture,
// path or expected text. It holds only letters, digits and hyphens, which JSON leaves unescaped,
// so a search in a dumped record finds it as it stands.
const std::string kToken = "tok-Q7zV9x-hygiene-3141";

json json_answer(json document, int status = 200) {
  return json{{"status", status}, {"headers", header_list({{"Content-Type", "application/json"}})}, {"json", document}};
}

// Only the download URL varies between cases. The size of 10 matches the ten-byte body
// "0123456789" that the test serves for the artifact.
json status_document(const std::string& download_url) {
  return {{"schema_version", 1},
          {"repository", "o/r"},
          {"run_id", 7},
          {"run_number", 3},
          {"status", "success"},
          {"reference", "o/r#3"},
          {"jobs", json::array({{{"name", "build"}, {"phase", "success"}, {"job_id", 5}}})},
          {"artifacts", json::array({{{"name", "dist"},
                                      {"path", "app.bin"},
                                      {"download_url", download_url},
                                      {"size_bytes", 10}}})}};
}

const json kLogs = {{"schema_version", 1},
                    {"status", "success"},
                    {"jobs", json::array({{{"name", "build"}, {"job_id", 5}, {"total_lines", 1},
                                           {"tail_lines", json::array({"ok"})}}})}};

const json kError = {{"error", {{"code", "denied"}, {"message", "拒否しました"}}}};

// A null status or logs answer selects the successful default, so a case names only the answer it
// wants to differ. The same four routes are set up whichever command runs.
json scenario_for(const std::string& download_url, json download_answer, json status_answer = nullptr,
                  json logs_answer = nullptr) {
  return scenario({
      {route("status"), {status_answer.is_null() ? json_answer(status_document(download_url)) : status_answer}},
      {route("download/1/2/3"), {download_answer}},
      {route("logs"), {logs_answer.is_null() ? json_answer(kLogs) : logs_answer}},
      {route("environments"), {json_answer({{"schema_version", 1}, {"environments", json::array()}})}},
  });
}

// Every file below `dir`, its name and its content.
std::string everything_written(const fs::path& dir) {
  // Paths are collected along with contents, so a token used as a file or directory name is found
  // too. The newline after each piece keeps a match from forming across two entries.
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    all += e.path().string() + "\n";
    if (e.is_regular_file()) all += read_file(e.path().string()) + "\n";
  }
  return all;
}

// Each case runs one command in a directory of its own, then searches both output streams, the
// files left behind and each recorded connect or request for the token.
TEST(TokenHygieneTest, TheTokenReachesOnlyTheAuthorizationHeaderOfRequestsToTheServiceHost) {
  const json body = {{"body", "0123456789"}};
  const json plain_log = {{"headers", header_list({{"Content-Type", "text/plain"}})}, {"body", "whole log\n"}};
  struct Case {
    std::string name;
    std::vector<std::string> args;
    json scenario;
    int exit_status;
    // The token is handed over on the input as JSON. This member stays last so that a case can
    // leave it out and get the default; only the final case replaces it.
    std::string input = R"({"token":")" + kToken + R"("})";
  };
  const std::vector<Case> cases = {
      {"status", {"status", "--repo", "o/r"}, scenario_for(kDownloadUrl, body), 0},
      {"status --json", {"status", "--repo", "o/r", "--json"}, scenario_for(kDownloadUrl, body), 0},
      {"status --watch", {"status", "--repo", "o/r", "--watch"}, scenario_for(kDownloadUrl, body), 0},
      {"status refused", {"status", "--repo", "o/r"}, scenario_for(kDownloadUrl, body, json_answer(kError, 403)), 1},
      {"status refused --json",
       {"status", "--repo", "o/r", "--json"},
       scenario_for(kDownloadUrl, body, json_answer(kError, 401)),
       1},
      {"logs", {"logs", "--repo", "o/r"}, scenario_for(kDownloadUrl, body), 0},
      {"logs --json", {"logs", "--repo", "o/r", "--json"}, scenario_for(kDownloadUrl, body), 0},
      {"logs --output",
       {"logs", "--repo", "o/r", "--job", "5", "--output", "job.log"},
       scenario_for(kDownloadUrl, body, nullptr, plain_log),
       0},
      {"logs --output refused",
       {"logs", "--repo", "o/r", "--job", "5", "--output", "job.log"},
       scenario_for(kDownloadUrl, body, nullptr, json_answer(kError, 404)),
       1},
      {"download", {"download", "--repo", "o/r", "--dir", "out"}, scenario_for(kDownloadUrl, body), 0},
      {"download --json", {"download", "--repo", "o/r", "--dir", "out", "--json"}, scenario_for(kDownloadUrl, body), 0},
      {"download from another host",
       {"download", "--repo", "o/r", "--dir", "out"},
       scenario_for("https://elsewhere.example" + std::string(kApiPath) + "download/1/2/3", body),
       1},
      {"download cut short",
       {"download", "--repo", "o/r", "--dir", "out", "--json"},
       scenario_for(kDownloadUrl, json{{"body", "0123456789"}, {"cut_after", 4}}),
       1},
      {"environments", {"environments"}, scenario_for(kDownloadUrl, body), 0},
      {"environments --json", {"environments", "--json"}, scenario_for(kDownloadUrl, body), 0},
      {"usage error", {"download", "--repo", "o/r", "--bogus"}, scenario_for(kDownloadUrl, body), 2},
      {"token that cannot be sent",
       {"environments", "--json"},
       scenario_for(kDownloadUrl, body),
       1,
       R"({"token":")" + kToken + R"(\u0001"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir work;
    // Relative names such as "out" and "job.log" land in the case's own directory, which is the
    // one searched below.
    Outcome outcome = run_vask(c.scenario, {.args = c.args, .input = c.input, .cwd = work.str()});
    EXPECT_EQ(outcome.exit_status, c.exit_status) << outcome.err;
    EXPECT_EQ(outcome.out.find(kToken), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find(kToken), std::string::npos) << outcome.err;
    EXPECT_EQ(everything_written(work.path()).find(kToken), std::string::npos);

    // A run that left no records skips this loop and rests on the checks above.
    for (const json& record : outcome.records) {
      const std::string type = record["type"];
      ASSERT_TRUE(type == "connect" || type == "request") << record.dump();
      if (type == "connect") {
        // Pinning the host and port makes a tunnel to any other host fail, which is what the case
        // with the foreign download URL depends on.
        EXPECT_EQ(record["request_line"], "CONNECT ci.vask.test:443 HTTP/1.1");
        EXPECT_EQ(record.dump().find(kToken), std::string::npos) << record.dump();
        continue;
      }
      EXPECT_EQ(record["target"].get<std::string>().find(kToken), std::string::npos) << record.dump();
      // Counting catches both a request without the header and one that carries it twice. The name
      // is compared exactly, so a differently spelled header falls to the other branch, where the
      // token must not appear.
      int authorizations = 0;
      for (const auto& [name, value] : headers_of(record)) {
        if (name == "Authorization") {
          ++authorizations;
          EXPECT_EQ(value, "Bearer " + kToken);
        } else {
          EXPECT_EQ(value.find(kToken), std::string::npos) << name;
        }
      }
      EXPECT_EQ(authorizations, 1) << record.dump();
    }
  }
}

}  // namespace
}  // namespace vask::e2e
