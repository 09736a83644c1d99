#include "text/compact_json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vask::text
