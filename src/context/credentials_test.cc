#include "context/credentials.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::context {
namespace {

const char kTooLarge[] = "認証入力が大きすぎます";
const char kInvalid[] = "CLIから認証情報を受け取れませんでした";
const char kNoToken[] = "認証情報がありません。vask auth login を実行してください";

// Serves `input` the way standard input would: at most `limit` bytes of it.
Result<std::string> read_from(const std::string& input) {
  return read_credentials([&](std::size_t limit) -> Result<std::string> { return input.substr(0, limit); });
}

std::string padded_to(std::string document, std::size_t size) {
  document.append(size - document.size(), ' ');
  return document;
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Accepted {
  std::string input;
  std::string token;
};

TEST(ReadCredentials, ReturnsTheTokenOfBothDocumentForms) {
  const std::vector<Accepted> cases = {
      {R"({"token":"abc"})", "abc"},
      {"{\"token\":\"abc\"}\n", "abc"},
      {" \t\r\n{ \"token\" : \"abc\" }\r\n ", "abc"},
      {R"([" abc "])", " abc "},
      {R"({"token":"a\tb\u0001\u0041\"\\\/"})", "a\tb\x01" "A\"\\/"},
      {R"({"token":"\u65e5\ud83d\ude00"})", "日\xF0\x9F\x98\x80"},
      {R"({"token":"トークン"})", "トークン"},
      {padded_to(R"({"token":"abc"})", 32768), "abc"},
      {R"({"token":")" + std::string(16384, 'a') + "\"}", std::string(16384, 'a')},
      {R"({"token":")" + repeat("あ", 5461) + "\"}", repeat("あ", 5461)},
  };
  for (const auto& c : cases) {
    Result<std::string> token = read_from(c.input);
    ASSERT_TRUE(token.ok()) << c.input.substr(0, 60) << ": " << token.error().message;
    EXPECT_EQ(*token, c.token);
  }
}

struct Refused {
  std::string input;
  std::string message;
};

TEST(ReadCredentials, RefusesBadInputWithItsOwnMessage) {
  const std::vector<Refused> cases = {
      {padded_to(R"({"token":"abc"})", 32769), kTooLarge},
      {std::string(40000, '\xff'), kTooLarge},
      {"", kInvalid},
      {"   \n", kInvalid},
      {"\xEF\xBB\xBF{\"token\":\"abc\"}", kInvalid},
      {"{\"token\":\"a\tb\"}", kInvalid},   // raw tab inside the string
      {"{\"token\":\"a\x01\"}", kInvalid},  // raw control character
      {"{\"token\":\"a\nb\"}", kInvalid},   // raw line feed
      {"{\"token\":\"a\xff\"}", kInvalid},  // not UTF-8
      {R"({"token":"\ud800"})", kInvalid},  // lone surrogate escape
      {R"({"token":"abc"} x)", kInvalid},
      {R"({"token":"abc"}{})", kInvalid},
      {R"({"token":"abc"},)", kInvalid},
      {R"({"token":"abc")", kInvalid},
      {R"({})", kInvalid},
      {R"({"token":"a","token":"b"})", kInvalid},
      {R"({"token":"a","user":"b"})", kInvalid},
      {R"({"user":"b","token":"a"})", kInvalid},
      {R"({"Token":"a"})", kInvalid},
      {R"({"token":1})", kInvalid},
      {R"({"token":null})", kInvalid},
      {R"({"token":["a"]})", kInvalid},
      {R"({"token":{"token":"a"}})", kInvalid},
      {R"([])", kInvalid},
      {R"(["a","b"])", kInvalid},
      {R"([1])", kInvalid},
      {R"([["a"]])", kInvalid},
      {R"("abc")", kInvalid},
      {R"(null)", kInvalid},
      // The JSON reader would stop at a NUL byte and take what came before.
      {std::string("{\"token\":\"t\"}\0", 14), kInvalid},
      {std::string("{\"token\":\"t\"}\0junk", 18), kInvalid},
      {std::string("[\"t\"]\n\0", 7), kInvalid},
      {R"({"token":""})", kNoToken},
      {R"([""])", kNoToken},
      {R"({"token":"a\nb"})", kNoToken},
      {R"({"token":"a\u0000b"})", kNoToken},
      {R"({"token":"a\rb"})", kNoToken},
      {R"({"token":"\u000a"})", kNoToken},
      {R"({"token":")" + std::string(16385, 'a') + "\"}", kNoToken},
      {R"({"token":")" + repeat("あ", 5462) + "\"}", kNoToken},
  };
  for (const auto& c : cases) {
    Result<std::string> token = read_from(c.input);
    ASSERT_FALSE(token.ok()) << c.input.substr(0, 60);
    EXPECT_EQ(token.error().message, c.message) << c.input.substr(0, 60);
  }
}

TEST(ReadCredentials, AsksForOneBytePastTheLimitAndPassesReadErrorsOn) {
  std::vector<std::size_t> limits;
  Result<std::string> token = read_credentials([&](std::size_t limit) -> Result<std::string> {
    limits.push_back(limit);
    return CiError{"Input/output error (os error 5)", {}};
  });
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message, "Input/output error (os error 5)");
  EXPECT_EQ(limits, std::vector<std::size_t>{32769});
}

TEST(ReadCredentials, KeepsTheTokenOutOfTheFailureCause) {
  const std::string inputs[] = {
      "{\"token\":\"SECRET-7\x01\"}",
      "{\"token\":\"SECRET-7\xff\"}",
      R"({"token":"SECRET-7","token":"SECRET-7"})",
      R"({"token":"SECRET-7"} SECRET-7)",
      R"({"token":"SECRET-7\n"})",
  };
  for (const auto& input : inputs) {
    Result<std::string> token = read_from(input);
    ASSERT_FALSE(token.ok()) << input;
    EXPECT_EQ(token.error().cause.find("SECRET"), std::string::npos) << token.error().cause;
    EXPECT_EQ(token.error().message.find("SECRET"), std::string::npos) << token.error().message;
  }
}

}  // namespace
}  // namespace vask::context
