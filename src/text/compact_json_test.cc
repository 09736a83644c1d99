#include "text/compact_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vask::text {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(CompactJson, WritesKeyOrderedCompactTextWithTheFixedEscapes) {
  const Case cases[] = {
      {R"({ "b" : 1, "a" : [ 2 , 3 ], "Z": {"y": null, "x": true} })",
       R"({"Z":{"x":true,"y":null},"a":[2,3],"b":1})"},
      // Keys sort by UTF-8 bytes: "é" (C3 A9) after every ASCII key.
      {R"({"\u00e9":1,"z":2})", "{\"z\":2,\"\xC3\xA9\":1}"},
      {R"(["\"\\\/\b\t\n\f\r\u0001\u001f"])", R"(["\"\\/\b\t\n\f\r\u0001\u001f"])"},
      // DEL and Japanese text are written as they are.
      {R"(["\u007f日本"])", "[\"\x7F\xE6\x97\xA5\xE6\x9C\xAC\"]"},
      {"[1.0, 12, -7, 0.1, 1e100, 18446744073709551615]",
       "[1.0,12,-7,0.1,1e+100,18446744073709551615]"},
  };
  for (const auto& c : cases) {
    auto text = compact_json(nlohmann::json::parse(c.input));
    ASSERT_TRUE(text.ok()) << c.input;
    EXPECT_EQ(*text, c.expected) << c.input;
  }
}

TEST(CompactJson, FloatingPointStaysFloatingPointWhenReadBack) {
  auto text = compact_json(nlohmann::json::parse("[1.0, -0.0, 100.0]"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "[1.0,-0.0,100.0]");
  EXPECT_TRUE(nlohmann::json::parse(*text)[0].is_number_float());
}

TEST(CompactJson, InvalidUtf8FailsTheDocumentButNotASingleValue) {
  nlohmann::json bad = std::string("a\xFF");
  EXPECT_FALSE(compact_json(bad).ok());
  EXPECT_EQ(compact_json_value(bad), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(compact_json_value(nullptr), "null");
  EXPECT_EQ(compact_json_value("x\"y"), R"("x\"y")");
}

// The writer is built for speed on large documents; its bytes, and its
// failures, must be those of the JSON library's own compact writer.
TEST(CompactJson, WritesTheSameBytesAsTheLibrarysWriter) {
  using json = nlohmann::json;
  const auto library = [](const json& value) -> std::string {
    try {
      return value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
      return std::string("failure: ") + e.what();
    }
  };
  std::vector<json> values = {
      json::parse(R"({"jobs":[{"name":"ビルド","tail_lines":["a\tb","\u001b[32mok\u001b[0m",""]}],"n":null})"),
      json::array(), json::object(), json(""), json(true), json(false), json(nullptr),
      json(std::int64_t{-9223372036854775807 - 1}), json(std::uint64_t{18446744073709551615u}), json(0),
      json(-0.0), json(3.5e-300), json(123456789.125), json(1e21), json(0.1 + 0.2),
  };
  // Every ASCII byte, alone and inside a run.
  for (int c = 0; c < 0x80; ++c) {
    values.emplace_back(std::string(1, static_cast<char>(c)));
    values.emplace_back("ab" + std::string(1, static_cast<char>(c)) + "cd");
  }
  // The edges of each well-formed UTF-8 length, and sequences that are not
  // UTF-8: stray continuation, overlong forms, surrogates, beyond U+10FFFF,
  // cut short at the end or in the middle.
  for (const char* text : {"\xC2\x80", "\xC2\x9F", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                           "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
                           "\x80", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
                           "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
                           "\xE6\x97", "\xE6\x97x", "\xF0\x9F\x98"}) {
    values.emplace_back(text);
    values.emplace_back(std::string("x") + text + "y");
    values.push_back(json::object({{text, 1}}));
  }
  for (const json& value : values) {
    auto text = compact_json(value);
    EXPECT_EQ(text.ok() ? *text : "failure: " + text.error().message, library(value)) << library(value);
    // Written to a stream: the same bytes, or the same failure with nothing written.
    std::ostringstream out;
    auto written = write_compact_json(value, out);
    EXPECT_EQ(written.ok() ? out.str() : "failure: " + written.error().message, library(value));
    if (!written.ok()) EXPECT_EQ(out.str(), "");
  }
}

// A large document leaves in pieces; the pieces must join into the same
// bytes, whether a string crosses a piece's end or is larger than a piece.
TEST(CompactJson, StreamedDocumentIsTheSameTextAcrossPieceBoundaries) {
  using json = nlohmann::json;
  json lines = json::array();
  for (int i = 0; i < 3000; ++i) lines.push_back("行 " + std::to_string(i) + std::string(i % 50, '\t'));
  lines.push_back(std::string(200000, 'x'));
  lines.push_back(std::string(70000, '"'));
  const json document = {{"jobs", {{{"id", 1}, {"tail_lines", lines}}}}, {"schema_version", 1}};
  std::ostringstream out;
  ASSERT_TRUE(write_compact_json(document, out).ok());
  EXPECT_EQ(out.str(), document.dump());
  EXPECT_GT(out.str().size(), 4u * 65536);

  // One bad string anywhere stops the whole document before any byte.
  json bad = document;
  bad["jobs"][0]["tail_lines"].push_back("\xC3");
  std::ostringstream nothing;
  EXPECT_FALSE(write_compact_json(bad, nothing).ok());
  EXPECT_EQ(nothing.str(), "");
}

}  // namespace
}  // namespace vask::text
