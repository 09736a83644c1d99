#include "api/response_head.h"

#include <optional>
#include <string>

#include "base/utf8.h"

namespace vask::api {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// One element of a Content-Length value: digits only, at most 2^63-1, the
// largest length libcurl can hold. Leading zeros change nothing.
std::optional<std::uint64_t> length_element(std::string_view text) {
  constexpr std::uint64_t kLargest = (std::uint64_t{1} << 63) - 1;
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kLargest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::string_view> ResponseHead::list_elements(std::string_view name) const {
  std::vector<std::string_view> elements;
  for (const HttpHeader& header : headers_) {
    if (!base::ascii_iequals(header.name, name)) continue;
    std::string_view rest = header.value;
    for (;;) {
      const auto comma = rest.find(',');
      elements.push_back(trimmed(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return elements;
}

ResponseHead::ContentLength ResponseHead::content_length() const {
  // A field may list its value more than once ("42, 42"); each element
  // counts as a field of its own.
  ContentLength framing;
  for (const std::string_view text : list_elements("Content-Length")) {
    const auto element = length_element(text);
    if (!element || (framing.length && *framing.length != *element)) return ContentLength{false, std::nullopt};
    framing.length = element;
  }
  return framing;
}

ResponseHead::FramingFault ResponseHead::framing_fault() const {
  // Every Transfer-Encoding field adds its codings to one list.
  const std::vector<std::string_view> codings = list_elements("Transfer-Encoding");
  if (!codings.empty() && (codings.size() != 1 || !base::ascii_iequals(codings.front(), "chunked"))) {
    return FramingFault::kTransferCoding;
  }
  const ContentLength length = content_length();
  if (!length.valid) return FramingFault::kContentLength;
  if (!codings.empty() && length.length) return FramingFault::kCodingBesideLength;
  return FramingFault::kNone;
}

bool ResponseHead::body_ends_with_connection() const {
  if (!complete_ || status_ == 204 || status_ == 304) return false;
  for (const HttpHeader& header : headers_) {
    if (base::ascii_iequals(header.name, "Content-Length") ||
        base::ascii_iequals(header.name, "Transfer-Encoding")) {
      return false;
    }
  }
  return true;
}

void ResponseHead::take(std::string_view line, long code) {
  if (complete_ || unreadable_) return;
  if (!at_status_line_ && !line.empty() && (line.front() == '\r' || line.front() == '\n') && line != "\r\n" &&
      line != "\n") {
    // libcurl ends the head at any line that begins with CR or LF, and
    // takes what follows as the body.
    unreadable_ = true;
    return;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (at_status_line_) {
    // libcurl hands each head's status line over first and has parsed it
    // already: `code` says what it held.
    at_status_line_ = false;
    return;
  }
  if (line.empty()) {
    if (code == 101) {
      unreadable_ = true;
    } else if (code >= 200) {
      complete_ = true;
      status_ = code;
    } else {
      headers_.clear();
      at_status_line_ = true;
    }
    return;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    // An obsolete folded line: more of the previous header's value.
    const std::string_view more = trimmed(line);
    if (!more.empty()) {
      headers_.back().value += ' ';
      headers_.back().value += more;
    }
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers_.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
}

}  // namespace vask::api
