// What the service's answers mean, seen through the program: the status is
// the one on the status line, a body ended by the connection is whole only
// when TLS closed properly, and no TLS secret is ever written anywhere.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "support/files_on_disk.h"
#include "writers.h"

namespace vask::e2e {
namespace {

namespace fs = std::filesystem;
using vask::testing::tree;

// OpenSSL's words for a connection that ended without TLS's close_notify.
const std::string kTruncated =
    "OpenSSL SSL_read: error:0A000126:SSL routines::unexpected eof while reading, errno 0\n";
// The error document of `status --json` when the status document cannot be read.
const std::string kNoJson =
    R"({"error":{"code":"ci_request_failed","message":"CIサービスからJSONを取得できませんでした"},"schema_version":1})"
    "\n";

// The bytes the stand-in's "generated" body holds.
std::string generated(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Header lines that begin like a status line.
json status_lookalikes(std::string_view line) {
  return json::array({{std::string(line), "yes"}, {std::string(line), ""}});
}

TEST(ResponseIntegrityTest, AHeaderLikeAStatusLineDoesNotChangeTheStatus) {
  const json error_body = {{"error", {{"message", "保守中です"}}}};
  struct Case {
    std::string name;
    std::vector<std::string> args;
    json scenario;
    int exit_status;
    std::string out;
    std::string err;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"a 404 download is not stored",
       {"download", "--repo", "o/r", "--dir", "out"},
       scenario({{route("status"), {status_with_artifact(5)}},
                 {route("download/1/2/3"),
                  {json{{"status", 404}, {"headers", status_lookalikes("HTTP/1.1 200 OK")}, {"body", "nope!"}}}}}),
       1,
       "",
       "成果物の取得に失敗しました (HTTP 404)\n",
       {"out/", "out/dist/"}},
      {"a 500 log is not saved",
       {"logs", "--repo", "o/r", "--job", "5", "--output", "out/job.log"},
       scenario({{route("logs"),
                  {json{{"status", 500},
                        {"headers", json::array({{"Content-Type", "text/plain"}, {"HTTP/1.1 200 OK", "yes"}})},
                        {"body", "stack trace"}}}}}),
       1,
       "",
       "ログを取得できません (HTTP 500 Internal Server Error)\n",
       {"out/"}},
      {"a 503 status document is refused with its message",
       {"status", "--repo", "o/r"},
       scenario({{route("status"),
                  {json{{"status", 503}, {"headers", status_lookalikes("HTTP/1.1 200 OK")}, {"json", error_body}}}}}),
       1,
       "",
       "HTTP 503: 保守中です\n",
       {"out/"}},
      {"a 200 log carrying a 404 look-alike is saved",
       {"logs", "--repo", "o/r", "--job", "5", "--output", "out/job.log"},
       scenario({{route("logs"),
                  {json{{"headers", json::array({{"Content-Type", "text/plain"},
                                                 {"HTTP/1.1 404 Not Found", ""},
                                                 {"X-Folded", "a"},
                                                 {" \t", nullptr}})},
                        {"body", "whole log\n"}}}}}),
       0,
       "out/job.log (10 bytes)\n",
       "",
       {"out/", "out/job.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir work;
    fs::create_directories(work.path() / "out");
    Outcome outcome = run_vask(c.scenario, {.args = c.args, .cwd = work.str()});
    expect_outcome(outcome, c.exit_status, c.out, c.err);
    EXPECT_EQ(tree(work.path()), c.left);
  }
}

TEST(ResponseIntegrityTest, ABodyEndedByTheConnectionIsWholeOnlyAfterAProperTlsClosure) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    struct Case {
      std::string name;
      json body;
      std::string err;  // empty when the body is stored
    };
    const std::vector<Case> cases = {
        {"no length, closed with close_notify", {{"generated", 1000}, {"unframed", true}}, ""},
        {"no length, dropped", {{"generated", 1000}, {"unframed", true}, {"drop", true}}, kTruncated},
        {"with a length, cut and dropped",
         {{"generated", 1000}, {"cut_after", 400}, {"drop", true}},
         "transfer closed with 600 bytes remaining to read\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      testing::TempDir work;
      fs::create_directories(work.path() / "out");
      json body = c.body;
      body["headers"] = json::array();
      Outcome outcome = run_vask(w.routes(body), {.args = w.args, .cwd = work.str()});
      if (c.err.empty()) {
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(read_file((work.path() / w.target).string()) == generated(1000));
      } else {
        expect_outcome(outcome, 1, "", c.err);
        EXPECT_EQ(tree(work.path()), w.left_on_failure);
      }
    }
  }
}

// A head whose lengths disagree, or hold a length that is no length, is
// refused like a cut answer: nothing stored, no document shown. Each form
// is answered with 1000 bytes for the commands that store a body, and with
// a 500-byte status document for `status --json`, so taking the last field
// or the leading digits would find a whole answer.
TEST(ResponseIntegrityTest, LengthsThatDisagreeOrAreNoLengthRefuseTheAnswer) {
  struct Form {
    std::string name;
    json headers;
    bool drop;  // the answer ends by a dropped connection
  };
  const std::vector<Form> forms = {
      {"two fields, 1000 then 500", json::array({{"Content-Length", "1000"}, {"Content-Length", "500"}}), false},
      {"one field holding 500 and 1000", json::array({{"Content-Length", "500, 1000"}}), false},
      {"500x", json::array({{"Content-Length", "500x"}}), false},
      {"2^63 and a dropped connection", json::array({{"Content-Length", "9223372036854775808"}}), true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // Where the connection is dropped, a body is cut short after 400 bytes
    // and a status document is dropped after its last byte.
    auto answer = [&](json body, const json& drop) {
      body["headers"] = form.headers;
      if (form.drop) body.update(drop);
      return body;
    };
    for (const Writer& w : writers()) {
      SCOPED_TRACE(w.name);
      testing::TempDir work;
      fs::create_directories(work.path() / "out");
      Outcome outcome = run_vask(w.routes(answer({{"generated", 1000}}, {{"cut_after", 400}, {"drop", true}})),
                                 {.args = w.args, .cwd = work.str()});
      expect_outcome(outcome, 1, "", "Invalid Content-Length: value\n");
      EXPECT_EQ(tree(work.path()), w.left_on_failure);
    }
    {
      SCOPED_TRACE("status --json");
      json document = {{"schema_version", 1}, {"status", "success"}, {"jobs", json::array()}, {"pad", ""}};
      document["pad"] = std::string(500 - document.dump().size(), 'x');
      ASSERT_EQ(document.dump().size(), 500u);
      Outcome outcome = run_vask(scenario({{route("status"), {answer({{"json", document}}, {{"close", true}, {"drop", true}})}}}),
                                 {.args = {"status", "--repo", "o/r", "--json"}});
      expect_outcome(outcome, 1, kNoJson, "");
    }
  }
}

// A transfer coding other than one chunked, or any coding beside a length,
// is refused before a byte of the body is used: libcurl would read such a
// body until the connection ends, check neither the length nor the TLS
// closure, and decode codings the program never asked for. Each form would
// otherwise store a cut or padded body, or one whose coding was cut short.
TEST(ResponseIntegrityTest, TransferCodingsOtherThanOneChunkedOrBesideALengthRefuseTheAnswer) {
  const std::string kCoding = "Unsupported Transfer-Encoding: value\n";
  struct Form {
    std::string name;
    json body;  // answers 1000 bytes (see writers())
    std::string err;
  };
  const std::vector<Form> forms = {
      {"identity beside a length, cut short with close_notify",
       {{"headers", json::array({{"Transfer-Encoding", "identity"}, {"Content-Length", "1000"}})},
        {"generated", 1000},
        {"cut_after", 400}},
       kCoding},
      {"an empty coding beside a shorter length, padded",
       {{"headers", json::array({{"Transfer-Encoding", ""}, {"Content-Length", "500"}})},
        {"generated", 1000},
        {"close", true}},
       kCoding},
      {"gzip without a length, its stream cut in half, then close_notify",
       {{"headers", json::array({{"Transfer-Encoding", "gzip"}})}, {"generated", 1000}, {"gzip", true}, {"cut_after", 60}},
       kCoding},
      {"chunked applied twice",
       {{"headers", json::array({{"Transfer-Encoding", "chunked, chunked"}})}, {"generated", 1000}, {"chunked", true}},
       kCoding},
      {"chunked in two fields",
       {{"headers", json::array({{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}})},
        {"generated", 1000},
        {"chunked", true}},
       kCoding},
      {"chunked beside a length",
       {{"headers", json::array({{"Transfer-Encoding", "chunked"}, {"Content-Length", "1000"}})},
        {"generated", 1000},
        {"chunked", true}},
       "Transfer-Encoding and Content-Length in one answer\n"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    for (const Writer& w : writers()) {
      SCOPED_TRACE(w.name);
      testing::TempDir work;
      fs::create_directories(work.path() / "out");
      Outcome outcome = run_vask(w.routes(form.body), {.args = w.args, .cwd = work.str()});
      expect_outcome(outcome, 1, "", form.err);
      EXPECT_EQ(tree(work.path()), w.left_on_failure);
    }
  }
  // A status document in a coding the program never asked for is not read.
  for (const std::string coding : {"gzip", "identity"}) {
    SCOPED_TRACE("status --json, " + coding);
    json answer = {{"headers", json::array({{"Transfer-Encoding", coding}})},
                   {"json", {{"schema_version", 1}, {"status", "success"}, {"jobs", json::array()}}},
                   {"gzip", coding == "gzip"},
                   {"close", true}};
    Outcome outcome = run_vask(scenario({{route("status"), {answer}}}), {.args = {"status", "--repo", "o/r", "--json"}});
    expect_outcome(outcome, 1, kNoJson, "");
  }
}

// Where libcurl ends the head at a line the program's head reader does not
// take for a blank line, or at the end of a 101 head, the answer fails at
// once, however long the server then keeps the connection open and silent,
// and nothing is stored.
TEST(ResponseIntegrityTest, AHeadWhoseEndIsInDoubtFailsAtOnce) {
  const std::string kConnectFailed =
      R"({"error":{"code":"ci_request_failed","message":"CIサービスへの接続に失敗しました"},"schema_version":1})"
      "\n";
  struct Form {
    std::string name;
    std::string head;
    std::string body;
  };
  const std::vector<Form> forms = {
      {"101 and a byte", "HTTP/1.1 101 Switching Protocols\r\n\r\n", "X"},
      {"101 and nothing more", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", ""},
      {"a blank line with a byte inside", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\rX\r\n", "Y"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const json answer = {{"raw_head", form.head}, {"body", form.body}, {"hold", 20}};
    for (const Writer& w : writers()) {
      SCOPED_TRACE(w.name);
      testing::TempDir work;
      fs::create_directories(work.path() / "out");
      const auto started = std::chrono::steady_clock::now();
      Outcome outcome = run_vask(w.routes(answer), {.args = w.args, .cwd = work.str()});
      // Starting and stopping the stand-in take a few seconds of it.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
      expect_outcome(outcome, 1, "", "Weird server reply\n");
      EXPECT_EQ(tree(work.path()), w.left_on_failure);
    }
    SCOPED_TRACE("status --json");
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome = run_vask(scenario({{route("status"), {answer}}}), {.args = {"status", "--repo", "o/r", "--json"}});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
    expect_outcome(outcome, 1, kConnectFailed, "");
  }
}

TEST(ResponseIntegrityTest, SslKeyLogFileIsIgnored) {
  testing::TempDir keys;
  const std::string key_log = keys.str() + "/keys.log";
  Outcome outcome = run_vask(
      scenario({{route("environments"), {json{{"json", {{"schema_version", 1}, {"environments", json::array()}}}}}}}),
      {.args = {"environments"}, .env = {{"SSLKEYLOGFILE", key_log}}});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_FALSE(fs::exists(key_log));
  EXPECT_TRUE(fs::is_empty(keys.path()));
}

}  // namespace
}  // namespace vask::e2e
