// The response-head check, fed a hostile service's head line by line as
// libcurl hands it over: the first byte picks the status code libcurl parsed
// for the first head (an interim 1xx or a final one; later heads are 200),
// the rest is split after each line feed. A head it accepts has exactly one
// well-formed length or none, the one every Content-Length value states; it
// refuses exactly the heads where a value is not a decimal number up to
// 2^63-1 or the values differ; nothing crashes on the way.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/response_head.h"
#include "fuzz_support.h"

using vask::fuzz::require;

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_content_length(std::string_view name) {
  constexpr std::string_view kName = "content-length";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

// The lengths the Content-Length values state, each written without leading
// zeros; nullopt when a value is not a decimal number up to 2^63-1.
// Compared as text, so that no arithmetic is shared with the code under test.
std::optional<std::vector<std::string>> stated_lengths(const std::vector<vask::api::HttpHeader>& headers) {
  constexpr std::string_view kLargest = "9223372036854775807";
  std::vector<std::string> lengths;
  for (const auto& header : headers) {
    if (!is_content_length(header.name)) continue;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = header.value.find(',', start);
      std::string_view element = trimmed(std::string_view(header.value).substr(start, comma - start));
      if (element.empty() || element.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
      while (element.size() > 1 && element.front() == '0') element.remove_prefix(1);
      if (element.size() > kLargest.size() || (element.size() == kLargest.size() && element > kLargest)) {
        return std::nullopt;
      }
      lengths.emplace_back(element);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return lengths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const long kCodes[] = {200, 100, 103, 204, 304, 404, 500, 101};
  long code = kCodes[data[0] % std::size(kCodes)];
  const std::string_view input = vask::fuzz::as_text(data + 1, size - 1);

  vask::api::ResponseHead head;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t end = input.find('\n', start);
    const std::string_view line = input.substr(start, end == std::string_view::npos ? end : end - start + 1);
    const bool blank = line == "\n" || line == "\r\n";
    head.take(line, code);
    // A head's blank line ends it; the next head is a final one.
    if (blank) code = 200;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  const auto framing = head.content_length();
  const bool ends_with_connection = head.body_ends_with_connection();
  const auto headers = head.take_headers();
  const auto stated = stated_lengths(headers);
  if (!framing.valid) {
    require(!framing.length.has_value(), "a refused head gives no length");
    const bool all_same = stated && std::all_of(stated->begin(), stated->end(),
                                                [&](const std::string& length) { return length == stated->front(); });
    require(!all_same, "a head is refused only for a value that is no length or for values that differ");
    return 0;
  }
  require(stated.has_value(), "an accepted head holds no value that is not a length");
  if (stated->empty()) {
    require(!framing.length.has_value(), "an accepted head without the field has no length");
    return 0;
  }
  for (const std::string& length : *stated) {
    require(length == stated->front(), "an accepted head's values all state one length");
  }
  require(framing.length.has_value() && std::to_string(*framing.length) == stated->front(),
          "an accepted head's length is the one its values state");
  require(!ends_with_connection, "a body with a length does not end with the connection");
  return 0;
}
