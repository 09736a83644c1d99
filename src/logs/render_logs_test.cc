/*
 * Pins the exact text that one rendering pass writes and the counts it leaves behind. Each test
 * parses a small document, renders it with a ShownLines map and compares both the output and the
 * map, since the map decides what the next pass shows. Tests about repeated passes reuse one map
 * across several calls. The generated jobs carry their line numbers in the text, so a missing or
 * repeated line is visible in the comparison.
 */
#include "logs/render_logs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vask::logs {
namespace {

using nlohmann::json;

// Expects success, so a refused document has to call render_logs directly instead. `shown` is
// changed in place and carries over to the next call.
std::string render(const std::string& document, ShownLines& shown, bool json_mode = false) {
  std::ostringstream out;
  auto result = render_logs(json::parse(document), json_mode, shown, out);
  EXPECT_TRUE(result.ok()) << result.error().message;
  return out.str();
}

// A job with `total` lines in all whose tail holds lines from..total-1, each
// written as "line N".
std::string numbered_job(int id, int total, int count, bool truncated = false) {
  json tail = json::array();
  for (int i = total - count; i < total; ++i) tail.push_back("line " + std::to_string(i));
  json job = {{"name", "build"}, {"job_id", id}, {"total_lines", total}, {"tail_lines", tail}};
  if (truncated) job["truncated"] = true;
  return json{{"schema_version", 1}, {"jobs", json::array({job})}}.dump();
}

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(RenderLogs, WritesHeadersLinesAndNotices) {
  ShownLines shown;
  const char* document = R"({"schema_version":1,"jobs":[
    {"name":"bu\u001bild","job_id":11,"tail_lines":["a\r","b\tc",7,null,"\u0085d"]},
    {"name":"test","job_id":12,"reason":"exp\u0001ired"},
    4,
    {"name":"lint","job_id":-4,"tail_lines":[],"total_lines":0,"truncated":true},
    {"name":"pkg","job_id":"x7","tail_lines":["p"],"reason":"expired","truncated":"yes"}
  ]})";
  // The elements 7 and null are not strings but still take up a line each, which keeps the line
  // numbers right. The bare 4 is not an object, so its name is empty and its id null.
  // "truncated":"yes" is not a boolean and gives no notice, and the reason of "pkg" is ignored
  // because it has a tail.
  EXPECT_EQ(render(document, shown),
            "== build (job 11) ==\n"
            "a\n"
            "b\tc\n"
            "\n"
            "\n"
            "d\n"
            "== test (job 12) ==\n"
            "ログはまだ利用できません: exp\x01ired\n"
            "==  (job null) ==\n"
            "ログはまだ利用できません: waiting\n"
            "== lint (job -4) ==\n"
            "ログは16MiBの表示上限を超えています。--job -4 --output で取得してください。\n"
            "== pkg (job \"x7\") ==\n"
            "p\n");
  // Job 12 and the bare 4 have no tail and therefore no entry. The id "x7" is not a number, so its
  // single line is counted under 0.
  EXPECT_EQ(shown, (ShownLines{{11, 5}, {-4, 0}, {0, 1}}));
}

TEST(RenderLogs, NothingForADocumentWithoutAJobsArray) {
  ShownLines shown;
  EXPECT_EQ(render(R"({"schema_version":1})", shown), "");
  EXPECT_EQ(render(R"({"schema_version":1,"jobs":{"name":"a"}})", shown), "");
  EXPECT_EQ(render(R"({"schema_version":1,"jobs":[]})", shown), "");
  EXPECT_TRUE(shown.empty());
}

TEST(RenderLogs, ShowsOnlyLinesNotShownBeforeAndMarksAGap) {
  ShownLines shown;
  // Lines 80-99 first, then the 5 new lines 100-104; then 25 more lines
  // arrive, more than the tail holds, so 105-109 are never seen.
  EXPECT_EQ(render(numbered_job(7, 100, 20), shown), "== build (job 7) ==\n" + numbered_lines(80, 100));
  EXPECT_EQ(shown, (ShownLines{{7, 100}}));
  EXPECT_EQ(render(numbered_job(7, 105, 20), shown), "== build (job 7) ==\n" + numbered_lines(100, 105));
  EXPECT_EQ(render(numbered_job(7, 105, 20), shown), "== build (job 7) ==\n");
  // The tail starts at 110, above the 105 shown, so the gap notice comes first and then the whole
  // tail.
  EXPECT_EQ(render(numbered_job(7, 130, 20, true), shown),
            "== build (job 7) ==\n"
            "（途中のログは --job 7 --output で取得できます）\n" +
                numbered_lines(110, 130) +
                "ログは16MiBの表示上限を超えています。--job 7 --output で取得してください。\n");
  EXPECT_EQ(shown, (ShownLines{{7, 130}}));
}

TEST(RenderLogs, ATotalBelowTheTailLengthNumbersFromZero) {
  ShownLines shown{{3, 2}};
  // total 1 with 4 lines: first is 0, and lines 0 and 1 were shown already.
  EXPECT_EQ(render(R"({"jobs":[{"job_id":3,"total_lines":1,"tail_lines":["a","b","c","d"]}]})", shown),
            "==  (job 3) ==\nc\nd\n");
  // The reported total is stored even though it is smaller than before.
  EXPECT_EQ(shown, (ShownLines{{3, 1}}));
  // A total that is not a non-negative integer counts the tail.
  ShownLines fresh;
  EXPECT_EQ(render(R"({"jobs":[{"job_id":3,"total_lines":-5,"tail_lines":["a"]},
                               {"job_id":4,"total_lines":2.0,"tail_lines":["b"]}]})",
                   fresh),
            "==  (job 3) ==\na\n==  (job 4) ==\nb\n");
  EXPECT_EQ(fresh, (ShownLines{{3, 1}, {4, 1}}));
}

// The total of 90 must not be recorded here: none of those lines were printed, and a later pass
// would skip them.
TEST(RenderLogs, AJobWithoutLinesLeavesItsCountAlone) {
  ShownLines shown{{5, 40}};
  EXPECT_EQ(render(R"({"jobs":[{"job_id":5,"reason":"waiting","total_lines":90}]})", shown),
            "==  (job 5) ==\nログはまだ利用できません: waiting\n");
  EXPECT_EQ(shown, (ShownLines{{5, 40}}));
}

TEST(RenderLogs, JsonModeWritesTheDocumentAndLeavesTheCountsAlone) {
  ShownLines shown{{1, 9}};
  EXPECT_EQ(render(R"({"schema_version":1,"jobs":[{"tail_lines":["x\u0001"],"job_id":1,"name":"n"}]})", shown,
                   true),
            "{\"jobs\":[{\"job_id\":1,\"name\":\"n\",\"tail_lines\":[\"x\\u0001\"]}],\"schema_version\":1}\n");
  EXPECT_EQ(shown, (ShownLines{{1, 9}}));

  // The byte 0xFF never occurs in valid UTF-8, so the document cannot be written as JSON. The
  // empty output shows that the failure comes before the first byte is written.
  std::ostringstream out;
  json bad = {{"jobs", json::array({{{"name", std::string("\xFF")}}})}};
  EXPECT_FALSE(render_logs(bad, true, shown, out).ok());
  EXPECT_EQ(out.str(), "");
}

// The fourth value is one above the int64 maximum and still parses as an unsigned integer, so it
// exercises the range check. "5.0" parses as floating-point and gives 0 despite its whole value.
TEST(NumericJobId, UsesIntegersThatFitAndZeroOtherwise) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"5", 5},
      {"-3", -3},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"5.0", 0},
      {"\"5\"", 0},
      {"null", 0},
      {"true", 0},
  };
  for (const auto& [value, id] : cases) EXPECT_EQ(numeric_job_id(json::parse(value)), id) << value;
}

}  // namespace
}  // namespace vask::logs
