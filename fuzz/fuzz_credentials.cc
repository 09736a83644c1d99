// The credentials document read from standard input: any bytes give a token
// that the plain JSON reading agrees with and that passes the token rules,
// or one of the fixed texts; a failure never carries a piece of the input
// the reader last read (which may be the token) in its message or cause.
#include <cstdint>
#include <string>

#include "context/credentials.h"
#include "fuzz_support.h"

using vask::fuzz::require;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vask::fuzz::as_text(data, size);
  std::size_t asked = 0;
  auto token = vask::context::read_credentials([&](std::size_t limit) -> vask::Result<std::string> {
    asked = limit;
    return std::string(input.substr(0, limit));
  });
  require(asked == 32769, "at most 32769 bytes are read");
  if (token) {
    require(size <= 32768, "an accepted document is at most 32768 bytes");
    require(!token->empty() && token->size() <= 16384, "an accepted token has 1 to 16384 bytes");
    require(token->find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos,
            "an accepted token holds no NUL, LF or CR");
    auto doc = vask::fuzz::parse_json(input);
    require(doc.has_value(), "an accepted document is JSON");
    const bool as_object = doc->is_object() && doc->size() == 1 && doc->contains("token") &&
                           (*doc)["token"].is_string() && (*doc)["token"] == *token;
    const bool as_array = doc->is_array() && doc->size() == 1 && (*doc)[0].is_string() && (*doc)[0] == *token;
    require(as_object || as_array, "the token is the document's one string");
    return 0;
  }
  const std::string& m = token.error().message;
  require(m == "認証入力が大きすぎます" || m == "CLIから認証情報を受け取れませんでした" ||
              m == "認証情報がありません。vask auth login を実行してください",
          "a refusal carries one of the fixed texts");
  // The JSON reader ends its explanation with "last read: '...'", the input
  // it stopped at, which may be part of the token. (A check for any shared
  // 12-byte piece is fooled by the fuzzer copying the reader's own words into
  // the input.)
  require(m.find("last read") == std::string::npos && token.error().cause.find("last read") == std::string::npos,
          "a refusal never carries the input the reader last read");
  return 0;
}
