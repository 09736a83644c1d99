/*
 * Checks how failures reach the user: the exit status, which stream gets the report and its exact
 * bytes, and which arguments switch on JSON mode. The report helper captures both streams in
 * strings so that each test can compare them whole.
 */
#include "cli/failure_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vask::cli {
namespace {

struct Report {
  int status;
  std::string out;
  std::string err;
};

Report report(const CiError& error, bool json_mode) {
  std::ostringstream out, err;
  // Stands for output a command wrote before it failed; the report must follow it and leave it
  // intact.
  out << "partial result\n";
  const int status = report_failure(error, json_mode, out, err);
  return {status, out.str(), err.str()};
}

TEST(ReportFailure, WritesTheBareMessageOnStandardError) {
  // The second field is the cause, which must appear in neither stream.
  const Report r = report({"待機時間の上限に達しました。ジョブは停止していません", "the cause"}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "partial result\n");
  EXPECT_EQ(r.err, "待機時間の上限に達しました。ジョブは停止していません\n");
}

TEST(ReportFailure, WritesOneCompactErrorDocumentAfterEarlierOutput) {
  // The expected documents are raw strings, where escapes stay as typed. The U+FFFD bytes
  // therefore sit in an ordinary literal between two raw ones.
  const std::pair<std::string, std::string> cases[] = {
      {"CLIから認証情報を受け取れませんでした",
       R"({"error":{"code":"ci_request_failed","message":"CLIから認証情報を受け取れませんでした"},"schema_version":1})"},
      {"say \"hi\"\nback\\slash\ttab\x01",
       R"({"error":{"code":"ci_request_failed","message":"say \"hi\"\nback\\slash\ttab\u0001"},"schema_version":1})"},
      {"bad \xff byte",
       R"({"error":{"code":"ci_request_failed","message":"bad )" "\xEF\xBF\xBD" R"( byte"},"schema_version":1})"},
  };
  for (const auto& [message, document] : cases) {
    const Report r = report({message, "never shown"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "partial result\n" + document + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(JsonErrorMode, OnlyAnArgumentThatIsExactlyJsonSwitchesItOn) {
  // Position does not matter, but the match is exact: a value after "=", other letter case or a
  // leading space all leave JSON mode off.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"vask-ci", "status", "--json"}, true},
      {{"--json"}, true},
      {{"vask-ci", "--json", "status"}, true},
      {{"vask-ci", "status", "--repo=--json"}, false},
      {{"vask-ci", "status", "--json=1", "--JSON", " --json"}, false},
      {{}, false},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(json_error_mode(args), expected) << args.size();
}

}  // namespace
}  // namespace vask::cli
