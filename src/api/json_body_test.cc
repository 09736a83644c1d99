#include "api/json_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vask::api {
namespace {

// A body handed over `step` bytes at a time, optionally failing after the
// last byte instead of ending. Counts the reads so a test can tell whether
// the end of the body was reached.
class ScriptedBody final : public BodyReader {
 public:
  ScriptedBody(std::string bytes, std::size_t step, bool fail_at_end = false)
      : bytes_(std::move(bytes)), step_(step), fail_at_end_(fail_at_end) {}

  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (at_ == bytes_.size()) {
      if (fail_at_end_) return CiError{"Failure when receiving data from the peer", {}};
      reached_end_ = true;
      return std::size_t{0};
    }
    const std::size_t n = std::min({capacity, step_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool reached_end() const { return reached_end_; }
  std::size_t consumed() const { return at_; }

 private:
  std::string bytes_;
  std::size_t step_;
  bool fail_at_end_;
  std::size_t at_ = 0;
  bool reached_end_ = false;
};

TEST(JsonBody, DocumentSplitAnywhereParsesTheSameAndDrainsTheBody) {
  // Multi-byte characters, escapes and numbers cut at every kind of place.
  const std::string text =
      "{\"schema_version\":1,\"jobs\":[{\"name\":\"ビルド\",\"tail_lines\":[\"a\\tb\",\"\\u00e9\\ud83d\\ude00\"]}],"
      "\"n\":-12.5e3,\"big\":18446744073709551615}  \n";
  const auto expected = nlohmann::json::parse(text);
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
    ScriptedBody body(text, step);
    auto parsed = parse_json_body(body);
    ASSERT_TRUE(parsed.ok()) << step << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, expected) << step;
    // Read to its end, so the connection can carry the next request.
    EXPECT_TRUE(body.reached_end()) << step;
  }
}

TEST(JsonBody, LargeDocumentAcrossManyChunks) {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 0; i < 20000; ++i) lines.push_back("行 " + std::to_string(i) + " 日本語のログ");
  const nlohmann::json document = {{"jobs", {{{"tail_lines", lines}}}}, {"schema_version", 1}};
  ScriptedBody body(document.dump(), 16384);
  auto parsed = parse_json_body(body);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(*parsed, document);
}

TEST(JsonBody, ReadFailureWinsOverWhatTheParserMadeOfThePartThatCame) {
  // A complete document followed by a failed read, and one cut in the middle.
  for (const char* text : {"{\"schema_version\":1}", "{\"schema_version\":1,\"jo"}) {
    ScriptedBody body(text, 5, /*fail_at_end=*/true);
    auto parsed = parse_json_body(body);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, "Failure when receiving data from the peer");
  }
}

TEST(JsonBody, NotOneDocumentIsTheParsersFailure) {
  const std::string cases[] = {"", "   ", "<html>", "{\"a\":1} x", "{\"a\":1}{}", "[1,2", "\"\xFF\""};
  for (const auto& text : cases) {
    ScriptedBody body(text, 3);
    auto parsed = parse_json_body(body);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().message.find("parse_error"), std::string::npos)
        << text << ": " << parsed.error().message;
  }
}

TEST(JsonBody, NulByteAnywhereIsNotADocument) {
  using namespace std::string_literals;
  const std::string cases[] = {"{\"schema_version\":1}\0"s, "{\"schema_version\":1}\0junk"s, "\0{}"s,
                               "{\"a\":1} \0 "s};
  for (const auto& text : cases) {
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      ScriptedBody body(text, step);
      auto parsed = parse_json_body(body);
      ASSERT_FALSE(parsed.ok()) << step << ": " << text.size();
    }
  }
}

TEST(JsonBody, NestingIsLimitedBeforeTheRestIsRead) {
  std::string deepest(kMaxJsonDepth, '[');
  deepest += std::string(kMaxJsonDepth, ']');
  ScriptedBody fine(deepest, 64);
  EXPECT_TRUE(parse_json_body(fine).ok());

  // Far deeper than allowed: refused at the limit, without reading the whole
  // of a body that could be megabytes of brackets.
  const std::string too_deep(1 << 20, '[');
  ScriptedBody body(too_deep, 4096);
  auto parsed = parse_json_body(body);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, "JSON nested deeper than 512 levels");
  EXPECT_LT(body.consumed(), too_deep.size());
}

}  // namespace
}  // namespace vask::api
