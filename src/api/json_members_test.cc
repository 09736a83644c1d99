/*
 * Checks that lookups on absent members, wrong types and non-objects come back empty, and which
 * JSON numbers count as non-negative integers.
 */
#include "api/json_members.h"

#include <gtest/gtest.h>

namespace vask::api {
namespace {

using json = nlohmann::json;

TEST(JsonMembers, AbsentWrongTypedAndNonObjectReadAsMissing) {
  const json document = json::parse(R"({"name":"build","id":7,"nothing":null})");
  // The parsed 7 is stored unsigned and json(7) signed; the library compares them by value.
  EXPECT_EQ(member(document, "id"), json(7));
  EXPECT_TRUE(member(document, "missing").is_null());
  EXPECT_TRUE(member(json::array({1}), "id").is_null());
  EXPECT_TRUE(member(json("text"), "id").is_null());

  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(string_member(document, "name"), nullptr);
  EXPECT_EQ(*string_member(document, "name"), "build");
  EXPECT_EQ(string_member(document, "id"), nullptr);
  EXPECT_EQ(string_member(document, "nothing"), nullptr);
  EXPECT_EQ(string_member(document, "missing"), nullptr);
  EXPECT_EQ(string_member(json(nullptr), "name"), nullptr);
}

TEST(JsonMembers, NonNegativeIntegerIsOnlyAWholeNumberFromZeroTo2To64) {
  // 18446744073709551616 is 2^64, one past the largest unsigned value, so the parser stores it as
  // floating point and it is refused like 1.0 and 1e3.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0u},         {"12", 12u},     {"18446744073709551615", 18446744073709551615u},
      {"-1", {}},        {"1.0", {}},     {"1e3", {}},
      {"18446744073709551616", {}},       {"\"5\"", {}},
      {"null", {}},      {"true", {}},    {"[1]", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(non_negative_integer(json::parse(text)), expected) << text;
}

}  // namespace
}  // namespace vask::api
