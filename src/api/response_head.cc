#include "api/response_head.h"

#include <optional>
#include <string>

#include "platform/utf8.h"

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

ResponseHead::ContentLength ResponseHead::content_length() const {
  ContentLength framing;
  for (const HttpHeader& header : headers_) {
    if (!platform::ascii_iequals(header.name, "Content-Length")) continue;
    // A field may list its value more than once ("42, 42"); each element
    // counts as a field of its own.
    std::string_view rest = header.value;
    for (;;) {
      const auto comma = rest.find(',');
      const auto element = length_element(trimmed(rest.substr(0, comma)));
      if (!element || (framing.length && *framing.length != *element)) return ContentLength{false, std::nullopt};
      framing.length = element;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return framing;
}

ResponseHead::FramingFault ResponseHead::framing_fault() const {
  bool has_length = false;
  std::size_t codings = 0;
  bool only_chunked = true;
  for (const HttpHeader& header : headers_) {
    if (platform::ascii_iequals(header.name, "Content-Length")) has_length = true;
    if (!platform::ascii_iequals(header.name, "Transfer-Encoding")) continue;
    // Every field adds its comma-separated codings to one list.
    std::string_view rest = header.value;
    for (;;) {
      const auto comma = rest.find(',');
      ++codings;
      if (!platform::ascii_iequals(trimmed(rest.substr(0, comma)), "chunked")) only_chunked = false;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (codings > 0 && (codings != 1 || !only_chunked)) return FramingFault::kTransferCoding;
  if (!content_length().valid) return FramingFault::kContentLength;
  if (codings > 0 && has_length) return FramingFault::kCodingBesideLength;
  return FramingFault::kNone;
}

bool ResponseHead::body_ends_with_connection() const {
  if (!complete_ || status_ == 204 || status_ == 304) return false;
  for (const HttpHeader& header : headers_) {
    if (platform::ascii_iequals(header.name, "Content-Length") ||
        platform::ascii_iequals(header.name, "Transfer-Encoding")) {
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
