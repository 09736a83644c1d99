/*
 * Feeds whole status documents to render_status and compares the exact text it writes. The text
 * and JSON cases go through one helper that parses a literal, renders it into a string and expects
 * success. The refused document is the exception: it is built in code and calls render_status
 * itself, because the helper can neither parse it nor accept a failure.
 */
#include "status/render_status.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vask::status {
namespace {

using nlohmann::json;

// A failed render is reported with its message but does not stop the test, so the caller's
// comparison still runs on whatever reached `out`.
std::string render(const char* document, bool json_mode = false) {
  std::ostringstream out;
  auto result = render_status(json::parse(document), json_mode, out);
  EXPECT_TRUE(result.ok()) << result.error().message;
  return out.str();
}

TEST(RenderStatus, WritesTheFullTextBlock) {
  // The three jobs cover a step without a reason, a reason without a step, and both present but
  // empty. Empty strings count as absent: `lint` gets neither the dash suffix nor a reason line.
  const char* document = R"doc({
    "schema_version": 1,
    "reference": "vask/app#42 main",
    "phase": "mixed",
    "status": "running",
    "run_id": 9001,
    "jobs": [
      {"name": "build (linux)", "phase": "building", "current_step": "compile"},
      {"name": "test", "phase": "waiting", "admission": {"reason": "ランナーの空き待ち"}},
      {"name": "lint", "phase": "success", "current_step": "", "admission": {"reason": ""}}
    ],
    "artifacts": [
      {"name": "dist", "path": "bin/app.tar.gz", "download_url": "https://ci.vask.test/a/1"},
      {"name": "report", "path": "report.html", "download_url": "https://ci.vask.test/a/2"}
    ],
    "html_url": "https://vask.test/vask/app/actions/runs/42"
  })doc";
  EXPECT_EQ(render(document),
            "vask/app#42 main  複数の工程を実行中  (内部ID: 9001)\n"
            "  build (linux): ビルド中 — compile\n"
            "  test: 待機中\n"
            "    ランナーの空き待ち\n"
            "  lint: 成功\n"
            "  成果物 dist / bin/app.tar.gz: https://ci.vask.test/a/1\n"
            "  成果物 report / report.html: https://ci.vask.test/a/2\n"
            "https://vask.test/vask/app/actions/runs/42\n");
}

TEST(RenderStatus, FallsBackForMissingAndMistypedMembers) {
  // The heading falls back to "CI" for a reference that is missing or not a string, and "Success"
  // misses the label because phases match by exact case. The run id is printed as JSON, so a
  // string keeps its quotes and escapes and a missing one reads null.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"schema_version":1})", "CI  実行中  (内部ID: null)\n"},
      {R"({"reference":7,"phase":"Success","run_id":"r-1\"x","html_url":null})",
       "CI  実行中  (内部ID: \"r-1\\\"x\")\n"},
      // Job elements that are not objects still give a line.
      {R"({"run_id":1,"jobs":[3,"x",null]})",
       "CI  実行中  (内部ID: 1)\n  : 実行中\n  : 実行中\n  : 実行中\n"},
      {R"({"run_id":1.5,"jobs":{"name":"a"},"artifacts":"x"})", "CI  実行中  (内部ID: 1.5)\n"},
      // Mistyped job members: no suffix, no reason line.
      {R"({"jobs":[{"name":5,"phase":null,"current_step":3,"admission":{"reason":4}},
                   {"name":"b","admission":"busy"}]})",
       "CI  実行中  (内部ID: null)\n  : 実行中\n  b: 実行中\n"},
      // Artifacts: a null or missing URL is not listed; a missing name or path
      // leaves an empty place.
      {R"({"artifacts":[{"name":"a","path":"p","download_url":null},
                        {"name":"b","path":"q"},
                        {"path":"only-path","download_url":"u1"},
                        {"name":"only-name","download_url":"u2"},
                        "u3"]})",
       "CI  実行中  (内部ID: null)\n  成果物  / only-path: u1\n  成果物 only-name / : u2\n"},
  };
  for (const auto& [document, expected] : cases) EXPECT_EQ(render(document), expected) << document;
}

TEST(RenderStatus, StripsControlCharactersFromServiceNamesButNotFromReferenceOrUrls) {
  const char* document = R"({
    "reference": "ref\u001b[31m\r",
    "jobs": [
      {"name": "bu\u0007ild\u009b", "current_step": "st\nep\t1", "admission": {"reason": "re\u0000ason"}},
      {"name": "tab\tkept", "current_step": "\t"},
      {"name": "only-controls", "current_step": "\u0001\u007f"}
    ],
    "artifacts": [{"name": "na\u001bme", "path": "pa\u0085th", "download_url": "https://x/\u0001y"}],
    "html_url": "https://x/\u001bz"
  })";
  // Tabs survive while other controls go, including U+0085 and U+009B: "st\nep\t1" becomes
  // "step\t1". A step made only of controls still gets its dash, so the test for an empty step has
  // to come before the stripping.
  EXPECT_EQ(render(document),
            "ref\x1b[31m\r  実行中  (内部ID: null)\n"
            "  build: 実行中 — step\t1\n"
            "    reason\n"
            "  tab\tkept: 実行中 — \t\n"
            "  only-controls: 実行中 — \n"
            "  成果物 name / path: https://x/\x01y\n"
            "https://x/\x1bz\n");
}

TEST(RenderStatus, JsonModeWritesTheWholeDocumentSortedOnOneLine) {
  // Members come out sorted at every depth, and 1.0 keeps its fraction. U+65E5 is written as the
  // character itself, while U+0001 must stay escaped.
  EXPECT_EQ(render(R"({"status":"running", "jobs":[{"phase":"a","name":"j"}], "schema_version":1,
                      "extra":{"z":1.0,"a":"\u65e5\u0001"}})",
                   true),
            "{\"extra\":{\"a\":\"日\\u0001\",\"z\":1.0},\"jobs\":[{\"name\":\"j\",\"phase\":\"a\"}],"
            "\"schema_version\":1,\"status\":\"running\"}\n");
  EXPECT_EQ(render(R"({"schema_version":1})", true), "{\"schema_version\":1}\n");
}

TEST(RenderStatus, JsonModeWritesNothingWhenTheDocumentCannotBeSerialised) {
  std::ostringstream out;
  // The byte 0xFF never occurs in UTF-8 and json::parse would reject it, so the value is assembled
  // directly.
  json document = {{"reference", std::string("bad\xFF")}};
  auto result = render_status(document, true, out);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "UTF-8ではない文字列はJSONに書けません");
  // Even the opening brace would fail this: the strings have to be checked before the first write.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vask::status
