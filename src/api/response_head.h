#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/http_transport.h"

namespace vask::api {

// The head of one response, from the lines libcurl hands over one by one:
// any interim (1xx) heads, then the final head, then, for a chunked body,
// its trailers. The status code is the one libcurl parsed from each head's
// status line; the text of these lines is never read for it, so a header
// line that merely looks like a status line is a header like any other.
// Where a head ends is read as libcurl reads it, so that no byte libcurl
// takes for the body can be mistaken for more of the head.
class ResponseHead {
 public:
  // Takes the next line, its line ending included or not. `code` is the
  // status code libcurl holds for the head this line belongs to
  // (CURLINFO_RESPONSE_CODE); it counts at the head's blank line, where a
  // code below 200 marks an interim head, which is dropped.
  void take(std::string_view line, long code);

  // A final head has ended; the lines after it (trailers) are ignored.
  bool complete() const { return complete_; }
  // libcurl has ended the heads where no final head can be read: at a
  // line that begins with CR or LF but is no blank line, or at the end of
  // a 101 head (the program asks for no upgrade, so what follows is not
  // HTTP). Such an answer has no status and no body; later lines are
  // ignored.
  bool unreadable() const { return unreadable_; }
  // The final head's status code, once complete.
  long status() const { return status_; }
  // What in the final head's framing leaves the end of its body unknown, or
  // its bytes in a form nobody asked for, if anything. Asks the headers, so
  // before take_headers().
  enum class FramingFault {
    kNone,
    // A Content-Length value is no length, or the values differ.
    kContentLength,
    // Transfer-Encoding names anything but one chunked coding: a coding
    // the program never negotiated, chunked applied twice, or an empty
    // list. libcurl would read such a body until the connection closes.
    kTransferCoding,
    // Transfer-Encoding beside Content-Length: which of the two frames the
    // body is a guess that a server and a client may make differently.
    kCodingBesideLength,
  };
  FramingFault framing_fault() const;
  // Whether, by the final head, the body runs until the connection closes:
  // a status that has a body, and neither Content-Length nor
  // Transfer-Encoding. Meant for a head without a framing fault. Asks the
  // headers, so before take_headers().
  bool body_ends_with_connection() const;
  // How the final head's Content-Length fields frame the body. `valid` is
  // false when any value (a field, or an element of a comma-separated list)
  // is not a decimal number from 0 to 2^63-1, or when the values differ:
  // then where the body ends is unknown, and none of it can be trusted.
  // Otherwise `length` is the one value they agree on, none without the
  // field. Asks the headers, so before take_headers(). The program asks only
  // framing_fault(), which builds on this; it is public for its tests, which
  // check the value read from each form of the field.
  struct ContentLength {
    bool valid = true;
    std::optional<std::uint64_t> length;
  };
  ContentLength content_length() const;
  // The final head's headers in the order received, names as received,
  // values without surrounding blanks; a folded line continues the value
  // before it, and a line without a colon is skipped. Moves them out.
  std::vector<HttpHeader> take_headers() { return std::move(headers_); }

 private:
  // The blank-trimmed elements of the comma-separated values of every
  // field named `name`, in order; an empty value is one empty element.
  std::vector<std::string_view> list_elements(std::string_view name) const;

  bool at_status_line_ = true;
  bool complete_ = false;
  bool unreadable_ = false;
  long status_ = 0;
  std::vector<HttpHeader> headers_;
};

}  // namespace vask::api
