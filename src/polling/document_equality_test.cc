/*
 * Checks documents_equal on pairs of parsed JSON texts, then on integers built in code, whose
 * signed or unsigned storage the parser would not produce for the same value.
 */
#include "polling/document_equality.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vask::polling {
namespace {

using nlohmann::json;

TEST(DocumentEquality, FollowsJsonValueRulesNotTheLibraryOperator) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Several unequal pairs differ in one respect only: {"a":null} and {"b":null} have the same size
  // and values, so just the key lookup tells them apart.
  const Case cases[] = {
      {R"({"a":1,"b":[1,"x",null,true]})", R"({"b":[1,"x",null,true],"a":1})", true},
      {R"({"run_id":12})", R"({"run_id":12.0})", false},
      {R"(1.5)", R"(1.5)", true},
      {R"(-3)", R"(-3)", true},
      {R"(-3)", R"(-3.0)", false},
      {R"([1,2])", R"([2,1])", false},
      {R"([1,2])", R"([1,2,3])", false},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {R"({"a":null})", R"({"b":null})", false},
      {R"({"a":{"x":"\u00e9"}})", R"({"a":{"x":"e\u0301"}})", false},
      {R"(true)", R"(1)", false},
      {R"(false)", R"(false)", true},
      {R"(null)", R"({})", false},
      {R"("1")", R"(1)", false},
      {R"({"a":[{"b":1}]})", R"({"a":[{"b":1.0}]})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(documents_equal(json::parse(c.a), json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
    // The object comparison walks the members of its first argument and looks them up in the
    // second, so both orders are tried.
    EXPECT_EQ(documents_equal(json::parse(c.b), json::parse(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(DocumentEquality, SignedAndUnsignedIntegersWithTheSameValueAreTheSameInteger) {
  const json parsed = json::parse("5");  // the reader holds it unsigned
  ASSERT_TRUE(parsed.is_number_unsigned());
  EXPECT_TRUE(documents_equal(parsed, json(std::int64_t{5})));
  EXPECT_TRUE(documents_equal(json(std::int64_t{5}), parsed));
  // Both values have the same 64 bits; only the sign check before the cast to unsigned keeps them
  // apart.
  EXPECT_FALSE(documents_equal(json(std::int64_t{-1}), json(std::uint64_t{18446744073709551615u})));
  EXPECT_FALSE(documents_equal(json::parse("18446744073709551615"), json::parse("-1")));
}

}  // namespace
}  // namespace vask::polling
