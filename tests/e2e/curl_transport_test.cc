// The libcurl transport against the stand-in service, driven directly.
#include "api/curl_transport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// For error texts of which a test can fix only a part.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

constexpr char kToken[] = "Bearer e2e-token";

// Joins without adding a separator or escaping anything, so a query in rest reaches the transport
// exactly as the test wrote it.
std::string url(std::string_view rest) { return std::string(kApiBase) + std::string(rest); }

// Everything a caller gets out of one exchange.
struct Fetched {
  std::string send_error;  // empty when the head arrived
  // Stays 0 when no head arrived, which sets a failed send apart from an HTTP error status.
  long status = 0;
  std::vector<api::HttpHeader> headers;
  // Keeps what arrived before a read error; a non-empty body alone does not mean the exchange
  // succeeded.
  std::string body;
  std::string read_error;  // empty when the body ended cleanly
};

// Runs one exchange to its end: get returns once the head is there, then the body is pulled until
// it ends or fails. Errors are recorded instead of asserted, so tests can expect them. Reading to
// the end also matters for the tests that count connections, since an unfinished body prevents
// reuse.
Fetched fetch(api::HttpTransport& transport, const std::string& target, std::chrono::seconds limit = std::chrono::seconds(60),
              bool covers_exchange = false, std::string authorization = kToken) {
  Fetched fetched;
  auto response = transport.get(api::HttpRequest{target, std::move(authorization), limit, covers_exchange});
  if (!response) {
    fetched.send_error = response.error().message;
    return fetched;
  }
  fetched.status = response->status;
  fetched.headers = response->headers;
  char buffer[65536];
  for (;;) {
    // Three outcomes: an error, 0 for a clean end, or the number of bytes placed in the buffer,
    // which may be fewer than asked for.
    auto got = response->body->read(buffer, sizeof buffer);
    if (!got) {
      fetched.read_error = got.error().message;
      break;
    }
    if (*got == 0) break;
    // Appends by count, because the bodies are binary and contain zero bytes.
    fetched.body.append(buffer, *got);
  }
  return fetched;
}

// Returns null after recording the failure. ADD_FAILURE does not stop the test and the fatal
// assertions cannot be used in a function that returns a value, so callers check the pointer with
// ASSERT_TRUE.
std::unique_ptr<api::HttpTransport> transport_trusting(const std::string& pem) {
  auto made = api::make_curl_transport(pem);
  if (!made) {
    ADD_FAILURE() << "transport: " << made.error().message;
    return nullptr;
  }
  return std::move(made).value();
}

// The proxy variables of this process point at the stand-in, as the parent
// program's environment would.
class TransportTest : public ::testing::Test {
 protected:
  // Clears the proxy variables first, so settings of the machine running the tests cannot divert a
  // request. A test that wants further proxy variables has to set them after this call, or they
  // are removed again.
  void use(StandIn& standin) {
    for (const auto& name : proxy_variables()) env_.unset(name);
    env_.set("HTTPS_PROXY", standin.proxy_url());
  }
  // A member rather than a local of use(), so it lasts until the test ends and not just until
  // use() returns.
  ScopedEnv env_;
};

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// For binary bodies: sizes and the first differing offset, not the bytes.
::testing::AssertionResult same_binary(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // When one side is a prefix of the other, the offset is the shorter length: 40000 correct bytes
  // out of 70000 report offset 40000.
  return ::testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                       << "; first difference at offset " << at;
}

TEST_F(TransportTest, SendsOnlyTheBearerHeaderBesideLibcurlDefaultsAndKeepsItOutOfTheConnect) {
  StandIn standin(scenario({{route("environments"),
                             {json{{"status", 200},
                                   {"headers", header_list({{"Content-Type", "application/json"}, {"X-Trace", "a  b"}})},
                                   {"body", R"({"schema_version":1})"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);

  Fetched got = fetch(*transport, url("environments?"));
  EXPECT_EQ(got.send_error, "");
  EXPECT_EQ(got.read_error, "");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, R"({"schema_version":1})");
  Headers headers;
  for (const auto& h : got.headers) headers.emplace_back(h.name, h.value);
  // The whole list is compared, order included. The two spaces inside "a  b" survive, and 20 is
  // the length of the JSON body.
  EXPECT_EQ(headers, (Headers{{"Content-Type", "application/json"}, {"X-Trace", "a  b"}, {"Content-Length", "20"}}));

  auto records = standin.records();
  // Fatal, because the checks below index into the records: one CONNECT to the proxy, then the
  // request inside the tunnel.
  ASSERT_EQ(records.size(), 2u) << json(records).dump(1);
  EXPECT_EQ(records[0]["type"], "connect");
  EXPECT_EQ(records[0]["request_line"], "CONNECT ci.vask.test:443 HTTP/1.1");
  // The CONNECT goes to the proxy ahead of the TLS session with the service, so the token must not
  // be in it. Comparing the full list catches that and any other added header.
  EXPECT_EQ(headers_of(records[0]), (Headers{{"Host", "ci.vask.test:443"}, {"Proxy-Connection", "Keep-Alive"}}));
  EXPECT_EQ(records[1]["type"], "request");
  EXPECT_EQ(records[1]["method"], "GET");
  EXPECT_EQ(records[1]["version"], "HTTP/1.1");
  // The lone "?" is sent as given, although the query after it is empty.
  EXPECT_EQ(records[1]["target"], route("environments?"));
  EXPECT_EQ(records[1]["query"], "");
  EXPECT_EQ(headers_of(records[1]),
            (Headers{{"Host", "ci.vask.test"}, {"Accept", "*/*"}, {"Authorization", "Bearer e2e-token"}}));
}

TEST_F(TransportTest, ReusesTheKeptAliveConnectionAndSendsTheRawQuery) {
  StandIn standin(scenario(
      {{route("status"), {json{{"body", "one"}}, json{{"body", "two"}, {"chunked", true}}, json{{"body", "three"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);

  // The answers of a route are given out in order. The second one is chunked, so the connection is
  // shown to be reusable after a body framed by length and after a chunked one.
  EXPECT_EQ(fetch(*transport, url("status?repo=o%2Fr&run=1")).body, "one");
  EXPECT_EQ(fetch(*transport, url("status?repo=o%2Fr&run=1")).body, "two");
  EXPECT_EQ(fetch(*transport, url("status?repo=a+b")).body, "three");

  auto records = standin.records();
  // One CONNECT for three requests; a second tunnel would add a record and a new connection
  // number.
  ASSERT_EQ(records.size(), 4u) << json(records).dump(1);
  EXPECT_EQ(records[0]["type"], "connect");
  for (const auto& r : records) EXPECT_EQ(r["connection"], 1) << r.dump();
  // "%2F" and "+" arrive unchanged: the query is neither decoded nor encoded again on the way.
  EXPECT_EQ(records[1]["query"], "repo=o%2Fr&run=1");
  EXPECT_EQ(records[3]["query"], "repo=a+b");
}

TEST_F(TransportTest, AnAbandonedBodyClosesItsConnectionAndTheNextRequestStillWorks) {
  StandIn standin(scenario({{route("big"), {json{{"generated", 8 << 20}}}}, {route("small"), {json{{"body", "ok"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);
  {
    // The block sets the response's lifetime: at its end the body is destroyed with nearly all of
    // the 8 MiB unread, before the next request starts.
    auto response = transport->get(api::HttpRequest{url("big"), kToken});
    ASSERT_TRUE(response) << response.error().message;
    char buffer[1024];
    auto got = response->body->read(buffer, sizeof buffer);
    ASSERT_TRUE(got);
    // A read may return less than the buffer holds, so the expected bytes are made to the length
    // received.
    EXPECT_TRUE(same_binary(pattern_bytes(*got), std::string(buffer, *got)));
  }
  Fetched next = fetch(*transport, url("small"));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "ok");
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["connection"], 1);
  // The first connection still had the rest of the big body to deliver, so the next request needs
  // one of its own.
  EXPECT_EQ(requests[1]["connection"], 2);
}

TEST_F(TransportTest, DoesNotFollowARedirect) {
  StandIn standin(scenario({{route("status"),
                             {json{{"status", 302},
                                   {"headers", header_list({{"Location", "https://ci.vask.test/elsewhere"}})},
                                   {"body", "moved"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);

  Fetched got = fetch(*transport, url("status?"));
  EXPECT_EQ(got.status, 302);
  EXPECT_EQ(got.body, "moved");
  ASSERT_FALSE(got.headers.empty());
  EXPECT_EQ(got.headers[0].name, "Location");
  EXPECT_EQ(got.headers[0].value, "https://ci.vask.test/elsewhere");
  auto requests = standin.requests();
  // A single request shows that the token was not sent on to the address in Location; the caller
  // gets the 302 itself.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], route("status"));
}

TEST_F(TransportTest, ABodyCutShortFailsTheReadAfterTheBytesThatCame) {
  // The two framings notice the loss differently: by the 60000 bytes still owed, or by the missing
  // final chunk.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    StandIn standin(
        scenario({{route("file"), {json{{"generated", 100000}, {"cut_after", 40000}, {"chunked", chunked}}}}}));
    use(standin);
    auto transport = transport_trusting(test_ca_pem());
    ASSERT_TRUE(transport);

    Fetched got = fetch(*transport, url("file"));
    EXPECT_EQ(got.send_error, "");
    EXPECT_EQ(got.status, 200);
    // What arrived is handed out before the error is reported, so a caller that writes as it reads
    // has stored 40000 bytes by then.
    EXPECT_TRUE(same_binary(pattern_bytes(40000), got.body));
    // libcurl words the rest of the message differently for the two framings, so only the common
    // part is checked.
    EXPECT_TRUE(contains(got.read_error, "transfer closed")) << got.read_error;
  }
}

TEST_F(TransportTest, TheStatusIsTheStatusLinesAndOnlyTheFinalHeadGivesHeaders) {
  StandIn standin(scenario(
      {{route("status"),
        {json{{"status", 404},
              {"headers", json::array({{"HTTP/1.1 200 OK", "yes"}, {"HTTP/1.1 200 OK", ""}})},
              {"body", "missing"}},
         json{{"headers", json::array({{"HTTP/1.1 404 Not Found", ""}, {"X-Folded", "a"}, {" \t", nullptr}})},
              {"body", "found"}},
         json{{"interim", json::array({json{{"status", 100}, {"headers", header_list({{"X-Interim", "100"}})}},
                                       json{{"status", 103}, {"headers", header_list({{"Link", "</a.css>"}})}}})},
              {"headers", header_list({{"X-Final", "1"}})},
              {"chunked", true},
              {"trailers", header_list({{"X-Trailer", "1"}})},
              {"body", "chunks"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);
  // Keeps order and duplicates, which a map would lose.
  auto pairs = [](const Fetched& fetched) {
    Headers headers;
    for (const auto& h : fetched.headers) headers.emplace_back(h.name, h.value);
    return headers;
  };

  // The answer has fields whose names look like a status line. Taking "HTTP/1.1 200 OK: yes" for a
  // new head would change the 404 to 200 and drop the headers gathered so far.
  Fetched missing = fetch(*transport, url("status"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(pairs(missing), (Headers{{"HTTP/1.1 200 OK", "yes"}, {"HTTP/1.1 200 OK", ""}, {"Content-Length", "7"}}));
  EXPECT_EQ(missing.body, "missing");

  // The reverse case: a field that reads like a 404 must not change a 200. The entry of nothing
  // but blanks after X-Folded adds no header and leaves the value "a".
  Fetched found = fetch(*transport, url("status"));
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(pairs(found), (Headers{{"HTTP/1.1 404 Not Found", ""}, {"X-Folded", "a"}, {"Content-Length", "5"}}));
  EXPECT_EQ(found.body, "found");

  Fetched chunked = fetch(*transport, url("status"));
  EXPECT_EQ(chunked.status, 200);
  // Fields of the 100 and 103 heads and the trailer are missing from the list. Transfer-Encoding
  // is reported, though the body arrives already unchunked.
  EXPECT_EQ(pairs(chunked), (Headers{{"X-Final", "1"}, {"Transfer-Encoding", "chunked"}}));
  EXPECT_EQ(chunked.body, "chunks");
  EXPECT_EQ(chunked.read_error, "");

  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 3u);
  // All on one connection, so none of these heads left bytes behind that would disturb the
  // following answer.
  for (const auto& r : requests) EXPECT_EQ(r["connection"], 1) << r.dump();
}

// libcurl would take the last field, the leading digits, or (past 2^63-1)
// read until the connection ends; the answer is refused instead, with its
// head but not a byte of its body, and its connection is not used again.
// A value with no leading digit libcurl refuses itself while reading the
// head, in the same words.
TEST_F(TransportTest, ARefusedFramingGivesNoBodyAndClosesTheConnection) {
  const std::string kLength = "Invalid Content-Length: value";
  const std::string kCoding = "Unsupported Transfer-Encoding: value";
  struct Case {
    Headers headers;
    // Tells where the error appears: true when get itself fails, false when get delivers the head
    // and the first read fails.
    bool refused_in_head;
    std::string error;
  };
  // The body sent is 1000 bytes. With the lengths 1000 and 500, going by the last field would end
  // the body at 500 and pass a truncated file as complete. 9223372036854775808 is 2^63, one more
  // than a signed 64-bit length can hold.
  const std::vector<Case> cases = {
      {{{"Content-Length", "1000"}, {"Content-Length", "500"}}, false, kLength},
      {{{"Content-Length", "500, 1000"}}, false, kLength},
      {{{"Content-Length", "500x"}}, false, kLength},
      {{{"Content-Length", "+1000"}}, false, kLength},
      {{{"Content-Length", "9223372036854775808"}}, false, kLength},
      {{{"Content-Length", "-5"}}, true, kLength},
      {{{"Content-Length", ""}}, true, kLength},
      {{{"Transfer-Encoding", "gzip"}, {"Content-Length", "1000"}}, false, kCoding},
      {{{"Transfer-Encoding", "identity"}}, false, kCoding},
      {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "1000"}}, false,
       "Transfer-Encoding and Content-Length in one answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.headers));
    StandIn standin(scenario({{route("bad"), {json{{"generated", 1000}, {"headers", header_list(c.headers)}}}},
                              {route("small"), {json{{"body", "ok"}}}}}));
    use(standin);
    auto transport = transport_trusting(test_ca_pem());
    ASSERT_TRUE(transport);

    Fetched bad = fetch(*transport, url("bad"));
    if (c.refused_in_head) {
      EXPECT_EQ(bad.send_error, c.error);
    } else {
      EXPECT_EQ(bad.send_error, "");
      EXPECT_EQ(bad.status, 200);
      Headers got;
      for (const auto& h : bad.headers) got.emplace_back(h.name, h.value);
      // The offending fields are passed on as they came; refusing the body does not hide the head.
      EXPECT_EQ(got, c.headers);
      EXPECT_EQ(bad.body, "");
      EXPECT_EQ(bad.read_error, c.error);
    }

    Fetched next = fetch(*transport, url("small"));
    EXPECT_EQ(next.body, "ok");
    EXPECT_EQ(next.read_error, "");
    auto requests = standin.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["connection"], 1);
    // Bytes of the refused body may still be waiting on the first connection, where they would be
    // taken for the start of the next answer.
    EXPECT_EQ(requests[1]["connection"], 2);
  }
}

TEST_F(TransportTest, ABodyEndedByTheConnectionIsWholeOnlyAfterAProperTlsClosure) {
  StandIn standin(scenario({{route("closed"), {json{{"generated", 70000}, {"unframed", true}}}},
                            {route("dropped"), {json{{"generated", 70000}, {"unframed", true}, {"drop", true}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);

  // With neither a length nor chunks, the end of the connection is the only end mark. A TLS
  // closing message shows that the server meant to stop there.
  Fetched closed = fetch(*transport, url("closed"));
  EXPECT_EQ(closed.status, 200);
  EXPECT_EQ(closed.read_error, "");
  EXPECT_TRUE(same_binary(pattern_bytes(70000), closed.body));

  Fetched dropped = fetch(*transport, url("dropped"));
  EXPECT_EQ(dropped.status, 200);
  // This text comes from OpenSSL through libcurl, so another TLS library or a reworded message
  // needs a new string here.
  EXPECT_EQ(dropped.read_error,
            "OpenSSL SSL_read: error:0A000126:SSL routines::unexpected eof while reading, errno 0");
  // The bytes are the same as in the proper closure; only the read error tells a caller that the
  // body may be incomplete.
  EXPECT_TRUE(same_binary(pattern_bytes(70000), dropped.body));
}

// The highest resident memory so far, in KiB. The figure never falls, so a buffer that was briefly
// large and then freed still counts. stol skips the blanks after "VmHWM:" and stops at the unit.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  // No such line found; the caller checks for a value above 0 before relying on the difference.
  return -1;
}

TEST_F(TransportTest, StreamsALargeChunkedBodyInBoundedMemory) {
  constexpr std::size_t kSize = std::size_t{256} << 20;
  StandIn standin(
      scenario({{route("artifact"), {json{{"generated", kSize}, {"chunked", true}, {"chunk_size", 65536}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);
  const long before = peak_memory_kib();
  ASSERT_GT(before, 0);

  auto response = transport->get(api::HttpRequest{url("artifact"), kToken, std::chrono::seconds(120), true});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  std::size_t total = 0;
  std::size_t wrong = 0;
  std::size_t largest = 0;
  char buffer[65536];
  for (;;) {
    auto got = response->body->read(buffer, sizeof buffer);
    ASSERT_TRUE(got) << got.error().message << " after " << total << " bytes";
    if (*got == 0) break;
    largest = std::max(largest, *got);
    // Checked in place: building the expected body for same_binary would itself take 256 MiB and
    // break the memory bound.
    for (std::size_t i = 0; i < *got; ++i) {
      // total + i is the offset in the whole body, because total is raised only after this loop.
      // The cast is needed since values from 128 to 250 would be negative where char is signed.
      if (static_cast<unsigned char>(buffer[i]) != (total + i) % 251) ++wrong;
    }
    total += *got;
  }
  EXPECT_EQ(total, kSize);
  EXPECT_EQ(wrong, 0u);
  EXPECT_LE(largest, sizeof buffer);
  // Holding the body whole would add 256 MiB; a streamed body adds buffers.
  // AddressSanitizer keeps freed memory in quarantine, so under it the peak
  // says nothing; the normal build checks the bound.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(peak_memory_kib() - before, 32 * 1024);
#else
  (void)before;
#endif
}

TEST_F(TransportTest, TimeLimitsCoverTheHeadAndThenTheBodyOrTheWholeExchange) {
  // Head after 2 s, body over about 2 s more; the limit is 3 s.
  const json slow{{"delay", 2}, {"generated", 20000}, {"rate", 10000}};
  StandIn standin(scenario({{route("slow"), {slow}}, {route("late"), {json{{"delay", 5}, {"body", "x"}}}}}));
  use(standin);
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);
  const std::string timeout_text = "Timeout was reached";

  // The head takes 2 s and the 20000 bytes at 10000 a second another 2 s. Each part stays under 3
  // s, so the request succeeds although it lasts about 4 s.
  Fetched fresh = fetch(*transport, url("slow"), std::chrono::seconds(3), false);
  EXPECT_EQ(fresh.send_error, "");
  EXPECT_EQ(fresh.read_error, "");
  EXPECT_TRUE(same_binary(pattern_bytes(20000), fresh.body));

  // The same answer with one limit over everything: the head arrives in time and the body runs
  // past 3 s, so the error comes from read and not from get.
  Fetched whole = fetch(*transport, url("slow"), std::chrono::seconds(3), true);
  EXPECT_EQ(whole.send_error, "");
  EXPECT_EQ(whole.read_error, timeout_text);

  // The head would come after 5 s, so get itself fails even though the limit does not cover the
  // whole exchange.
  Fetched late = fetch(*transport, url("late"), std::chrono::seconds(2), false);
  EXPECT_EQ(late.send_error, timeout_text);
}

// CPU time this process has used so far, user and system.
std::chrono::microseconds cpu_time() {
  rusage usage{};
  // RUSAGE_SELF adds up all threads of the process, so a thread spinning inside a library would
  // show as well.
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// A server that goes silent ends a request by its time limit, whatever it
// sent before, and the wait costs next to no CPU time; a head whose end
// libcurl and the head reader would read differently fails at once.
TEST_F(TransportTest, ASilentServerEndsTheRequestByItsLimitWithoutSpinning) {
  using namespace std::chrono_literals;
  struct Case {
    std::string name;
    json answer;
    // Chooses the time bounds below: well before the limit, or no earlier than the limit.
    bool fails_at_once;
    std::string send_error;
    std::string body;
    std::string read_error;
  };
  const std::vector<Case> cases = {
      {"no head", {{"delay", 30}, {"body", "late"}}, false, "Timeout was reached", "", ""},
      {"part of the body",
       {{"raw_head", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"}, {"body", "part"}, {"hold", 30}},
       false, "", "part", "Timeout was reached"},
      {"a head ended by a line that is no blank line, then a byte",
       {{"raw_head", "HTTP/1.1 200 OK\r\n\rX\r\n"}, {"body", "Y"}, {"hold", 30}},
       true, "Weird server reply", "", ""},
      {"a 101 head, then a byte",
       {{"raw_head", "HTTP/1.1 101 Switching Protocols\r\n\r\n"}, {"body", "Y"}, {"hold", 30}},
       true, "Weird server reply", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standin(scenario({{route("silent"), {c.answer}}}));
    use(standin);
    auto transport = transport_trusting(test_ca_pem());
    ASSERT_TRUE(transport);

    const auto cpu_before = cpu_time();
    const auto started = std::chrono::steady_clock::now();
    Fetched got = fetch(*transport, url("silent"), 2s, true);
    const auto took = std::chrono::steady_clock::now() - started;
    const auto cpu = cpu_time() - cpu_before;
    EXPECT_EQ(got.send_error, c.send_error);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.read_error, c.read_error);
    if (c.fails_at_once) {
      // Below the 2 s limit, so a timeout cannot pass for an immediate refusal.
      EXPECT_LT(took, 1500ms);
    } else {
      EXPECT_GE(took, 2s);
      EXPECT_LT(took, 3500ms);
    }
    // A loop polling without pause would use about 2 s of CPU time over the same wait.
    EXPECT_LT(cpu, 300ms) << "CPU time while waiting";
  }
}

TEST_F(TransportTest, TrustsOnlyTheEmbeddedRootsWhateverTheCertificateVariablesSay) {
  StandIn standin(scenario({{route("environments"), {json{{"body", "ok"}}}}}));
  use(standin);
  env_.set("SSL_CERT_FILE", test_ca_file());
  env_.set("SSL_CERT_DIR", test_ca_dir());
  env_.set("CURL_CA_BUNDLE", test_ca_file());
  const std::string production = production_roots_pem();
  ASSERT_NE(production, "");

  auto refusing = transport_trusting(production);
  ASSERT_TRUE(refusing);
  Fetched refused = fetch(*refusing, url("environments?"));
  EXPECT_TRUE(contains(refused.send_error, "certificate")) << refused.send_error;
  EXPECT_EQ(refused.status, 0);

  auto trusting = transport_trusting(test_ca_pem());
  ASSERT_TRUE(trusting);
  Fetched accepted = fetch(*trusting, url("environments?"));
  EXPECT_EQ(accepted.send_error, "");
  EXPECT_EQ(accepted.body, "ok");

  // The stand-in logs each connection from its own thread, so the refused
  // handshake's record may come after the next connection's: only the set
  // of events is fixed. One request, and it came through the trusted root.
  auto records = standin.records();
  ASSERT_EQ(records.size(), 4u) << json(records).dump(1);
  std::vector<std::string> types;
  for (const auto& record : records) types.push_back(record["type"].get<std::string>());
  std::sort(types.begin(), types.end());
  // Two CONNECTs, but one request: the refused connection ended in the TLS handshake, before the
  // token could be sent.
  EXPECT_EQ(types, (std::vector<std::string>{"connect", "connect", "request", "tls_error"}));
}

TEST_F(TransportTest, RefusesPlainHttp) {
  StandIn standin(scenario({{route("status"), {json{{"body", "ok"}}}}}));
  use(standin);
  env_.set("HTTP_PROXY", standin.proxy_url());
  env_.set("http_proxy", standin.proxy_url());
  auto transport = transport_trusting(test_ca_pem());
  ASSERT_TRUE(transport);

  Fetched plain = fetch(*transport, "http://ci.vask.test" + route("status"));
  EXPECT_TRUE(contains(plain.send_error, "http")) << plain.send_error;
  // Not even a CONNECT was logged, so the URL was refused before anything was sent to the proxy.
  EXPECT_TRUE(standin.records().empty()) << json(standin.records()).dump(1);
}

}  // namespace
}  // namespace vask::e2e
