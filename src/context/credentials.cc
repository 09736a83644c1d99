#include "context/credentials.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace vask::context {
namespace {

constexpr std::size_t kMaxInput = 32768;
constexpr std::size_t kMaxToken = 16384;

const char kTooLarge[] = "認証入力が大きすぎます";
const char kInvalidDocument[] = "CLIから認証情報を受け取れませんでした";
const char kNoToken[] = "認証情報がありません。vask auth login を実行してください";

using json = nlohmann::json;

// Accepts exactly {"token": string} or [string] while the document is read,
// so a repeated member is seen (the DOM keeps only the last one) and nothing
// else is ever built. On failure `problem` says why, without any input text.
class CredentialsReader final : public nlohmann::json_sax<json> {
 public:
  std::string token;
  std::string problem;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool string(string_t& value) override {
    if (state_ == State::object_value || (state_ == State::array && !have_token_)) {
      token = std::move(value);
      have_token_ = true;
      if (state_ == State::object_value) state_ = State::object;
      return true;
    }
    return refuse(state_ == State::array ? "more than one array element" : "not an object or an array");
  }

  bool start_object(std::size_t) override {
    if (state_ != State::top) return refuse("nested value");
    state_ = State::object;
    return true;
  }

  bool key(string_t& name) override {
    if (name != "token") return refuse("a member other than \"token\"");
    if (have_token_) return refuse("\"token\" given more than once");
    state_ = State::object_value;
    return true;
  }

  bool end_object() override {
    if (!have_token_) return refuse("no \"token\" member");
    state_ = State::done;
    return true;
  }

  bool start_array(std::size_t) override {
    if (state_ != State::top) return refuse("nested value");
    state_ = State::array;
    return true;
  }

  bool end_array() override {
    if (!have_token_) return refuse("empty array");
    state_ = State::done;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // The reader's text ends with the input it last read, which may be part
    // of the token; only the explanation before it is kept.
    std::string_view what = error.what();
    what = what.substr(0, what.find("; last read"));
    return refuse(std::string(what));
  }

 private:
  enum class State { top, object, object_value, array, done };

  bool scalar() {
    if (state_ == State::object_value) return refuse("\"token\" is not a string");
    if (state_ == State::array) return refuse("the array element is not a string");
    return refuse("not an object or an array");
  }

  bool refuse(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }

  State state_ = State::top;
  bool have_token_ = false;
};

bool acceptable_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxToken) return false;
  return token.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

}  // namespace

Result<std::string> read_credentials(const InputReader& read_input) {
  // One byte past the limit tells "exactly at the limit" from "too large"
  // without reading the rest of the input.
  Result<std::string> input = read_input(kMaxInput + 1);
  if (!input) return input.error();
  if (input->size() > kMaxInput) return CiError{kTooLarge, {}};

  // The JSON reader would skip a byte-order mark silently; the document may
  // not carry one.
  if (std::string_view(*input).starts_with("\xEF\xBB\xBF")) {
    return CiError{kInvalidDocument, "the input starts with a byte-order mark"};
  }
  // The JSON reader takes a NUL byte for the end of its input and would
  // accept a document followed by NUL and anything at all. No JSON text
  // holds a raw NUL.
  if (input->find('\0') != std::string::npos) return CiError{kInvalidDocument, "the input holds a NUL byte"};
  CredentialsReader reader;
  const bool parsed = json::sax_parse(*input, &reader, json::input_format_t::json, /*strict=*/true);
  if (!parsed) return CiError{kInvalidDocument, reader.problem};

  if (!acceptable_token(reader.token)) return CiError{kNoToken, {}};
  return std::move(reader.token);
}

}  // namespace vask::context
