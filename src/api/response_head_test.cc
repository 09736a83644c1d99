/*
 * Drives ResponseHead through scripted heads and checks its status, headers, body framing and the
 * points where reading stops. Each test is a table, and each case gets a fresh reader, since one
 * that is complete or unreadable ignores further lines. Cases go through read(), with final_head()
 * wrapping bare header lines in a 200 head, except in the test of bodies that end with the
 * connection, which calls take() itself to look at the state before the blank line.
 */
#include "api/response_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vask::api {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One head as libcurl hands it over: the code it parsed from the status
// line, and the lines, status line first, each with its CRLF.
struct Head {
  // Passed along with each line, but take() consults it only at the blank line, so the text of the
  // status line has no say in the result.
  long code;
  std::vector<std::string> lines;
};

// A head reader that has taken `heads`, line by line.
ResponseHead read(const std::vector<Head>& heads) {
  // One reader takes the heads in turn, so anything left over from an interim head would show up
  // in the final one.
  ResponseHead head;
  for (const Head& h : heads) {
    for (const std::string& line : h.lines) head.take(line, h.code);
  }
  return head;
}

// A 200 head holding these header lines, each given without its CRLF.
std::vector<Head> final_head(const std::vector<std::string>& headers) {
  // The status line has to come first: take() drops the first line of a head without storing it,
  // so a header placed there would vanish.
  Head head{200, {"HTTP/1.1 200 OK\r\n"}};
  for (const std::string& line : headers) head.lines.push_back(line + "\r\n");
  head.lines.push_back("\r\n");
  return {head};
}

struct Case {
  std::string name;
  std::vector<Head> heads;  // in the order received
  bool complete;
  // Stays 0 until a final head has ended, even if the code handed over was 200.
  long status;
  Headers headers;
};

TEST(ResponseHead, StatusFromLibcurlHeadersFromEveryLaterLine) {
  // In the folded case the trimmed "two" and "three" are joined to "one" by single spaces and the
  // continuation of blanks adds nothing, giving "one two three". The look-alike case splits
  // "HTTP/1.1 200 OK: yes" at its colon and skips the same text without one, while the status
  // stays 404.
  const std::vector<Case> cases = {
      {"plain head",
       {{200, {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "Content-Length: 2\r\n", "\r\n"}}},
       true,
       200,
       {{"Content-Type", "text/plain"}, {"Content-Length", "2"}}},
      {"a header that looks like a status line stays a header",
       {{404,
         {"HTTP/1.1 404 Not Found\r\n", "HTTP/1.1 200 OK: yes\r\n", "HTTP/1.1 200 OK\r\n", "X-After: 1\r\n", "\r\n"}}},
       true,
       404,
       {{"HTTP/1.1 200 OK", "yes"}, {"X-After", "1"}}},
      {"interim heads are dropped whole",
       {{100, {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n"}},
        {103, {"HTTP/1.1 103 Early Hints\r\n", "Link: </a.css>\r\n", "\r\n"}},
        {500, {"HTTP/1.1 500 Internal Server Error\r\n", "X-Final: 1\r\n", "\r\n"}}},
       true,
       500,
       {{"X-Final", "1"}}},
      {"folded and odd lines",
       {{200,
         {"HTTP/1.1 200 OK\r\n", "X-Long: one\r\n", " \t two \r\n", "\tthree\r\n", " \t \r\n", "no colon here\r\n",
          "X-Blanks: \t spaced  out \t\r\n", "X-Empty:\r\n", ":nameless\r\n", "X-Bare-LF: lf\n", "\r\n"}}},
       true,
       200,
       {{"X-Long", "one two three"}, {"X-Blanks", "spaced  out"}, {"X-Empty", ""}, {"", "nameless"},
        {"X-Bare-LF", "lf"}}},
      {"a folded line before any header is an ordinary line",
       {{200, {"HTTP/1.1 200 OK\r\n", " X-Indented: 1\r\n", "\r\n"}}},
       true,
       200,
       {{" X-Indented", "1"}}},
      {"trailers after a chunked body are not headers",
       {{200, {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "X-Trailer: 1\r\n",
               "HTTP/1.1 500 Internal Server Error\r\n", "\r\n"}}},
       true,
       200,
       {{"Transfer-Encoding", "chunked"}}},
      {"a head cut before its blank line is not complete",
       {{200, {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n"}}},
       false,
       0,
       {{"Content-Length", "2"}}},
      {"only an interim head is not complete",
       {{100, {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n"}}},
       false,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHead head = read(c.heads);
    EXPECT_EQ(head.complete(), c.complete);
    EXPECT_EQ(head.status(), c.status);
    Headers got;
    // Copied into pairs because HttpHeader has no equality operator for EXPECT_EQ. A head cut
    // short still yields the headers gathered so far, whereas the blank line of an interim head
    // clears them.
    for (auto& header : head.take_headers()) got.emplace_back(header.name, header.value);
    EXPECT_EQ(got, c.headers);
  }
}

TEST(ResponseHead, ABodyEndsWithTheConnectionOnlyWithoutLengthOrChunks) {
  struct Case {
    long code;
    std::vector<std::string> headers;
    bool ends_with_connection;
  };
  // The presence of either field decides, not its value: "Content-Length: 0" already gives false.
  // The 204 and 304 rows have neither field and are false by status alone.
  const std::vector<Case> cases = {
      {200, {}, true},
      {500, {"Content-Type: text/plain"}, true},
      {200, {"Content-Length: 0"}, false},
      {200, {"content-length: 5"}, false},
      {200, {"Transfer-Encoding: chunked"}, false},
      {200, {"TRANSFER-ENCODING:  Chunked "}, false},
      {204, {}, false},
      {304, {}, false},
  };
  for (const Case& c : cases) {
    ResponseHead head;
    head.take("HTTP/1.1 " + std::to_string(c.code) + " Reason\r\n", c.code);
    for (const std::string& line : c.headers) head.take(line + "\r\n", c.code);
    // Until the blank line arrives the answer must be false even for rows that end up true, since
    // a length or coding field could still follow.
    EXPECT_FALSE(head.body_ends_with_connection()) << "before the blank line";
    head.take("\r\n", c.code);
    EXPECT_EQ(head.body_ends_with_connection(), c.ends_with_connection) << c.code << " " << testing::PrintToString(c.headers);
  }
}

// libcurl ends the heads at any line that begins with CR or LF, and at the
// end of a 101 head; where that leaves no final head to read, the head is
// unreadable and stays so.
TEST(ResponseHead, WhereLibcurlEndsTheHeadsWithoutAFinalHeadItIsUnreadable) {
  struct Case {
    std::string name;
    std::vector<Head> heads;
    // At most one of these two can be true, because take() returns at once when either state is
    // set.
    bool unreadable;
    bool complete;
  };
  // "\r\r\n" would look blank once its line ending is stripped, so take() has to examine the raw
  // line first. The CR in "1\r2" does not matter because the line begins with another character.
  // Codes 102 and 199 are dropped as interim, but 101 stops the reader, so the 200 head after it
  // is ignored.
  const std::vector<Case> cases = {
      {"a 101 head", {{101, {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: h2c\r\n", "\r\n"}}}, true, false},
      {"a 101 head after a 100 one",
       {{100, {"HTTP/1.1 100 Continue\r\n", "\r\n"}}, {101, {"HTTP/1.1 101 Switching Protocols\r\n", "\r\n"}},
        {200, {"HTTP/1.1 200 OK\r\n", "\r\n"}}},
       true, false},
      {"a line of CR, a letter, CRLF", {{200, {"HTTP/1.1 200 OK\r\n", "X-A: 1\r\n", "\rX\r\n", "\r\n"}}}, true, false},
      {"a line of two CRs and a LF", {{200, {"HTTP/1.1 200 OK\r\n", "\r\r\n", "\r\n"}}}, true, false},
      {"a bare LF is a blank line", {{200, {"HTTP/1.1 200 OK\r\n", "X-A: 1\n", "\n"}}}, false, true},
      {"CR inside a value is no blank line", {{200, {"HTTP/1.1 200 OK\r\n", "X-A: 1\r2\r\n", "\r\n"}}}, false, true},
      {"other interim heads",
       {{102, {"HTTP/1.1 102 Processing\r\n", "\r\n"}}, {199, {"HTTP/1.1 199 Misc\r\n", "\r\n"}},
        {200, {"HTTP/1.1 200 OK\r\n", "\r\n"}}},
       false, true},
      {"after the final head, trailers change nothing",
       {{200, {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "\rX\r\n"}}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHead head = read(c.heads);
    EXPECT_EQ(head.unreadable(), c.unreadable);
    EXPECT_EQ(head.complete(), c.complete);
  }
}

// Only one chunked coding frames a body the program can check to its end;
// a length beside any coding leaves the framing to a guess.
TEST(ResponseHead, TheOnlyTransferCodingIsOneChunkedWithoutALength) {
  using Fault = ResponseHead::FramingFault;
  struct Case {
    std::vector<std::string> headers;
    Fault fault;
  };
  // Rows with two problems depend on the order of the checks: codings, then length values, then
  // both fields together. So "identity" beside a length is kTransferCoding, and "Content-Length:
  // x" beside chunked is kContentLength. An empty value counts as one empty element and "chunked,"
  // as two, so neither passes as the single coding.
  const std::vector<Case> cases = {
      {{}, Fault::kNone},
      {{"Content-Length: 10"}, Fault::kNone},
      {{"Transfer-Encoding: chunked"}, Fault::kNone},
      {{"transfer-encoding: \tCHUNKED "}, Fault::kNone},
      {{"Transfer-Encoding: identity"}, Fault::kTransferCoding},
      {{"Transfer-Encoding:"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: gzip"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: gzip, chunked"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked, gzip"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked, chunked"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked,"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked;q=1"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: identity", "Content-Length: 11000"}, Fault::kTransferCoding},
      {{"Transfer-Encoding: chunked", "Content-Length: 10"}, Fault::kCodingBesideLength},
      {{"Content-Length: 10", "Transfer-Encoding: chunked"}, Fault::kCodingBesideLength},
      {{"Content-Length: x", "Transfer-Encoding: chunked"}, Fault::kContentLength},
      {{"Content-Length: 1", "Content-Length: 2"}, Fault::kContentLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.headers));
    ResponseHead head = read(final_head(c.headers));
    EXPECT_EQ(head.framing_fault(), c.fault);
  }
}

TEST(ResponseHead, ContentLengthFieldsMustAgreeOnOneLengthInRange) {
  struct Case {
    std::vector<std::string> headers;
    bool valid;
    // With `valid` true, no value means the field is absent. With `valid` false it is empty as
    // well, even if an earlier field parsed, as in 1000 followed by 500.
    std::optional<std::uint64_t> length;
  };
  // For 9223372036854775808 the digits before the last give 922337203685477580, above (2^63-1 - 8)
  // / 10 = 922337203685477579, so it is refused before the multiplication. Without that check 2^64
  // would wrap to 0 and look like an empty body. Elements are compared as numbers, so 500 and 0500
  // agree, while an empty element beside a comma spoils the whole result.
  const std::vector<Case> cases = {
      {{}, true, std::nullopt},
      {{"Transfer-Encoding: chunked"}, true, std::nullopt},
      {{"Content-Length: 0"}, true, 0},
      {{"content-length: 1000"}, true, 1000},
      {{"Content-Length: 007"}, true, 7},
      {{"Content-Length: 9223372036854775807"}, true, 9223372036854775807u},
      {{"Content-Length: 000000000000000000009223372036854775807"}, true, 9223372036854775807u},
      {{"Content-Length: 500", "CONTENT-LENGTH: 500"}, true, 500},
      {{"Content-Length: 500 ,500,\t500"}, true, 500},
      {{"Content-Length: 500", "Content-Length: 0500"}, true, 500},
      {{"Content-Length: 5", " 00"}, false, std::nullopt},  // folded: "5 00"
      // Too large for a signed 64-bit length.
      {{"Content-Length: 9223372036854775808"}, false, std::nullopt},
      {{"Content-Length: 18446744073709551616"}, false, std::nullopt},
      {{"Content-Length: 99999999999999999999999999"}, false, std::nullopt},
      // Not a decimal number.
      {{"Content-Length: 500x"}, false, std::nullopt},
      {{"Content-Length:"}, false, std::nullopt},
      {{"Content-Length: +5"}, false, std::nullopt},
      {{"Content-Length: -5"}, false, std::nullopt},
      {{"Content-Length: 0x10"}, false, std::nullopt},
      {{"Content-Length: 1e3"}, false, std::nullopt},
      {{"Content-Length: 5 0"}, false, std::nullopt},
      {{"Content-Length: \xd9\xa5"}, false, std::nullopt},  // ARABIC-INDIC DIGIT FIVE
      {{"Content-Length: 500,"}, false, std::nullopt},
      {{"Content-Length: ,500"}, false, std::nullopt},
      {{"Content-Length: 500,,500"}, false, std::nullopt},
      // Values that disagree, in one field or several.
      {{"Content-Length: 1000", "Content-Length: 500"}, false, std::nullopt},
      {{"Content-Length: 500, 1000"}, false, std::nullopt},
      {{"Content-Length: 500", "X-Other: 1", "Content-Length: 500, 501"}, false, std::nullopt},
      {{"Content-Length: 5", "Content-Length: x", "Transfer-Encoding: chunked"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.headers));
    ResponseHead head = read(final_head(c.headers));
    const ResponseHead::ContentLength framing = head.content_length();
    EXPECT_EQ(framing.valid, c.valid);
    // Comparing the optionals also tells a length of 0 from no length at all.
    EXPECT_EQ(framing.length, c.length);
  }
}

}  // namespace
}  // namespace vask::api
