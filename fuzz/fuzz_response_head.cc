// The response-head check, fed a hostile service's head line by line as
// libcurl hands it over: the first byte picks the status code libcurl parsed
// for the first head (an interim 1xx, a 101 or a final one; later heads are
// 200), the rest is split after each line feed. Checked against a reference
// written apart from the code under test:
// - where the heads end, as libcurl ends them: a 101 head's end, or a line
//   that begins with CR or LF but is no blank line, leaves them unreadable;
//   another 1xx head is interim; any other head is the final one;
// - the framing of a final head: a Transfer-Encoding list other than one
//   chunked coding is refused first, then lengths that are no decimal
//   number up to 2^63-1 or that differ, then a coding beside a length;
// - an accepted head has exactly one well-formed length or none, the one
//   every Content-Length value states;
// and nothing crashes on the way.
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

// `text` in lower case equals `lower`.
bool is_named(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The elements of every field named `lower` (in any case), in order, each
// split at commas and trimmed of blanks.
std::vector<std::string_view> elements(const std::vector<vask::api::HttpHeader>& headers, std::string_view lower) {
  std::vector<std::string_view> all;
  for (const auto& header : headers) {
    if (!is_named(header.name, lower)) continue;
    const std::string_view value = header.value;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = value.find(',', start);
      all.push_back(trimmed(value.substr(start, comma == std::string_view::npos ? comma : comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return all;
}

// The lengths the Content-Length values state, each written without leading
// zeros; nullopt when a value is not a decimal number up to 2^63-1.
// Compared as text, so that no arithmetic is shared with the code under test.
std::optional<std::vector<std::string>> stated_lengths(const std::vector<vask::api::HttpHeader>& headers) {
  constexpr std::string_view kLargest = "9223372036854775807";
  std::vector<std::string> lengths;
  for (std::string_view element : elements(headers, "content-length")) {
    if (element.empty() || element.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    while (element.size() > 1 && element.front() == '0') element.remove_prefix(1);
    if (element.size() > kLargest.size() || (element.size() == kLargest.size() && element > kLargest)) {
      return std::nullopt;
    }
    lengths.emplace_back(element);
  }
  return lengths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Fault = vask::api::ResponseHead::FramingFault;
  if (size < 1) return 0;
  static const long kCodes[] = {200, 100, 103, 204, 304, 404, 500, 101};
  long code = kCodes[data[0] % std::size(kCodes)];
  const std::string_view input = vask::fuzz::as_text(data + 1, size - 1);

  vask::api::ResponseHead head;
  // The reference's reading of where the heads end.
  bool at_status_line = true;
  bool ended = false;
  bool expect_unreadable = false;
  bool expect_complete = false;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t end = input.find('\n', start);
    const std::string_view line = input.substr(start, end == std::string_view::npos ? end : end - start + 1);
    const bool blank = line == "\n" || line == "\r\n";
    head.take(line, code);
    if (!ended) {
      if (at_status_line) {
        at_status_line = false;
      } else if (blank && code == 101) {
        ended = expect_unreadable = true;
      } else if (blank && code >= 100 && code <= 199) {
        at_status_line = true;
      } else if (blank) {
        ended = expect_complete = true;
      } else if (line.front() == '\r' || line.front() == '\n') {
        ended = expect_unreadable = true;
      }
    }
    // A head's blank line ends it; the next head is a final one.
    if (blank) code = 200;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  require(head.unreadable() == expect_unreadable, "the heads are unreadable exactly where libcurl ends them so");
  require(head.complete() == expect_complete, "a final head is complete exactly at its blank line");
  if (!expect_complete) return 0;

  const auto fault = head.framing_fault();
  const auto framing = head.content_length();
  const bool ends_with_connection = head.body_ends_with_connection();
  const auto headers = head.take_headers();
  const auto stated = stated_lengths(headers);
  const auto listed = elements(headers, "transfer-encoding");
  const bool lengths_agree =
      stated && std::all_of(stated->begin(), stated->end(),
                            [&](const std::string& length) { return length == stated->front(); });
  Fault expected = Fault::kNone;
  if (!listed.empty() && (listed.size() != 1 || !is_named(listed.front(), "chunked"))) {
    expected = Fault::kTransferCoding;
  } else if (!lengths_agree) {
    expected = Fault::kContentLength;
  } else if (!listed.empty() && !stated->empty()) {
    expected = Fault::kCodingBesideLength;
  }
  require(fault == expected, "the framing fault is the reference's");
  require(framing.valid == lengths_agree, "lengths are refused exactly when one is no length or they differ");
  if (!framing.valid) {
    require(!framing.length.has_value(), "a refused head gives no length");
    return 0;
  }
  if (stated->empty()) {
    require(!framing.length.has_value(), "an accepted head without the field has no length");
    if (fault == Fault::kNone) {
      require(ends_with_connection == (listed.empty() && head.status() != 204 && head.status() != 304),
              "only a body with neither length nor coding ends with the connection");
    }
    return 0;
  }
  require(framing.length.has_value() && std::to_string(*framing.length) == stated->front(),
          "an accepted head's length is the one its values state");
  require(!ends_with_connection, "a body with a length does not end with the connection");
  return 0;
}
