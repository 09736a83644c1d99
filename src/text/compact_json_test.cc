#include "text/compact_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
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

// Floating-point numbers: the shortest digits that read back as the same
// double, in the library's layout (plain decimals for exponents -4 to 15,
// otherwise d.ddde+XX). The library's own writer misses the shortest form
// for some values (1e23 as 9.999999999999999e+22).
TEST(CompactJson, FloatsAreWrittenInTheShortestFormThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {1e23, "1e+23"}, {8.41e21, "8.41e+21"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.0, "0.0"}, {-0.0, "-0.0"}, {1.0, "1.0"}, {-2.5, "-2.5"}, {100.0, "100.0"}, {0.1, "0.1"},
      {0.001, "0.001"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-5, "1.5e-05"},
      {123456789012345.0, "123456789012345.0"}, {1e15, "1e+15"}, {999999999999999.0, "999999999999999.0"},
      {1234567890123456.0, "1.234567890123456e+15"}, {12345.678, "12345.678"}, {9007199254740993.0, "9.007199254740992e+15"},
      {1e100, "1e+100"}, {-1e-100, "-1e-100"}, {1e9, "1000000000.0"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(compact_json_value(value), expected);
    auto text = compact_json(nlohmann::json::array({value}));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, std::string("[") + expected + "]");
  }
  // Over many bit patterns: every text reads back as the same double and is
  // never longer than the library's.
  const auto skeleton = [](std::string text) {
    for (char& c : text) c = (c >= '0' && c <= '9') ? 'd' : c;
    return text;
  };
  std::uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string ours = compact_json_value(value);
    const std::string theirs = nlohmann::json(value).dump();
    EXPECT_EQ(std::strtod(ours.c_str(), nullptr), value) << ours;
    EXPECT_LE(ours.size(), theirs.size()) << ours << " " << theirs;
    // With as many digits, the layout is the library's; the last digit may
    // differ where the library's is not the closest to the value.
    if (ours.size() == theirs.size()) {
      EXPECT_EQ(skeleton(ours.substr(0, ours.find('e'))), skeleton(theirs.substr(0, theirs.find('e')))) << ours;
      if (ours.find('e') != std::string::npos) EXPECT_EQ(ours.substr(ours.find('e')), theirs.substr(theirs.find('e')));
    }
  }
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
      // The failure is ours to word; the library's text only travels as its cause.
      return std::string("failure: ") + kNotUtf8Text + " / " + e.what();
    }
  };
  std::vector<json> values = {
      json::parse(R"({"jobs":[{"name":"ビルド","tail_lines":["a\tb","\u001b[32mok\u001b[0m",""]}],"n":null})"),
      json::array(), json::object(), json(""), json(true), json(false), json(nullptr),
      json(std::int64_t{-9223372036854775807 - 1}), json(std::uint64_t{18446744073709551615u}), json(0),
      json(-0.0), json(3.5e-300), json(123456789.125), json(1e21), json(0.1 + 0.2),
  };
  // Every ASCII byte, alone and at each place of runs long enough to be
  // read several bytes at a time, plain and among Japanese text.
  for (int c = 0; c < 0x80; ++c) {
    values.emplace_back(std::string(1, static_cast<char>(c)));
    for (std::string run : {std::string("abcdefghijklmnopq"), std::string("日本語のテキスト")}) {
      for (std::size_t at = 0; at <= run.size(); ++at) {
        values.emplace_back(std::string(run).insert(at, 1, static_cast<char>(c)));
      }
    }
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
    values.emplace_back(std::string("123456789") + text + "abcdefghij");
    values.push_back(json::object({{text, 1}}));
  }
  for (const json& value : values) {
    auto text = compact_json(value);
    const auto failure = [](const CiError& e) { return "failure: " + e.message + " / " + e.cause; };
    EXPECT_EQ(text.ok() ? *text : failure(text.error()), library(value)) << library(value);
    // Written to a stream: the same bytes, or the same failure with nothing written.
    std::ostringstream out;
    auto written = write_compact_json(value, out);
    EXPECT_EQ(written.ok() ? out.str() : failure(written.error()), library(value));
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
