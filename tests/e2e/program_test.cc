// The real programs end to end: arguments, standard input and the stand-in
// service in; output bytes, exit status and the service's records out.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace vask::e2e {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Wraps a document as one entry of a route's answer list. No status is set here, unlike the error
// answers further down, and the tests that use it expect the program to succeed.
json environments_answer(json document) {
  return json{{"headers", header_list({{"Content-Type", "application/json"}})}, {"json", std::move(document)}};
}

// Each entry takes a different path through the text output: a current inventory, a reason with a
// line break and an inventory that is not current, and an entry with neither reason nor inventory.
// The expected text in EnvironmentsAreFetchedWithOneRequestAndPrinted is tied to these values, so
// change both together.
const json kEnvironments = {
    {"schema_version", 1},
    {"environments",
     json::array({
         {{"label", "linux-x64"},
          {"ready", true},
          {"busy", false},
          {"reason", "待機中"},
          {"inventory_current", true},
          {"inventory", {{"cpu_cores", 8}, {"memory_mib", 16384}, {"tools", {{"python", "3.11"}, {"gcc", "12.2"}}}}}},
         {{"label", "arm64"}, {"ready", true}, {"busy", true}, {"reason", "実行中\nです"}, {"inventory_current", false}},
         {{"label", "win"}, {"ready", false}, {"busy", true}},
     })},
};

TEST(ProgramTest, HelpGoesToStandardOutputAndAMissingSubcommandShowsItOnStandardError) {
  const json nothing = scenario({});
  Outcome help = run_vask(nothing, {.args = {"--help"}});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  // With a start position of 0, rfind can match only at the very beginning, so this checks a
  // prefix and does not find the sentence further down.
  EXPECT_EQ(help.out.rfind("CIの状態・ログ・成果物・対応環境を取得します\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find(e2e_program_name()), std::string::npos) << help.out;

  Outcome bare = run_vask(nothing, {.args = {}});
  // The help text of the first run is the expected standard error of the second, so the two must
  // agree byte for byte; only the stream and the exit status differ.
  expect_outcome(bare, 2, "", help.out);

  EXPECT_TRUE(help.records.empty());
  EXPECT_TRUE(bare.records.empty());
}

TEST(ProgramTest, AUsageErrorEndsWithStatusTwoBeforeAnythingIsRead) {
  // Standard input is closed on purpose: a program that looked for credentials before checking its
  // arguments would end with status 1 and the credential message instead. The --json flag does not
  // turn this error into a JSON document either.
  Outcome outcome = run_vask(scenario({}), {.args = {"environments", "--repo", "o/r", "--json"}, .input = std::nullopt});
  expect_outcome(outcome, 2, "",
                 "error: unexpected argument '--repo' found\n"
                 "\n"
                 "Usage: " + e2e_program_name() + " environments [OPTIONS]\n"
                 "\n"
                 "For more information, try '--help'.\n");
  EXPECT_TRUE(outcome.records.empty());
}

TEST(ProgramTest, CredentialFailuresAreReportedAsTextOrAsTheJsonErrorDocument) {
  // Empty and closed input give the same message, while a well-formed document with an empty token
  // gets another one that names the login command. With --json the error moves to standard output
  // and standard error stays empty.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string out, err;
  } cases[] = {
      {{"environments"}, "", "", "CLIから認証情報を受け取れませんでした\n"},
      {{"environments"}, std::nullopt, "", "CLIから認証情報を受け取れませんでした\n"},
      {{"environments", "--json"},
       "",
       R"({"error":{"code":"ci_request_failed","message":"CLIから認証情報を受け取れませんでした"},"schema_version":1})"
       "\n",
       ""},
      {{"envs"}, R"({"token":""})", "", "認証情報がありません。vask auth login を実行してください\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " with input " + c.input.value_or("(closed)"));
    // The route has a good answer ready, so a run that carried on without credentials would
    // succeed and leave records. The empty record list shows that not even a connection was
    // opened.
    Outcome outcome = run_vask(scenario({{route("environments"), {environments_answer(kEnvironments)}}}),
                               {.args = c.args, .input = c.input});
    expect_outcome(outcome, 1, c.out, c.err);
    EXPECT_TRUE(outcome.records.empty()) << json(outcome.records).dump(1);
  }
}

TEST(ProgramTest, EnvironmentsAreFetchedWithOneRequestAndPrinted) {
  Outcome outcome = run_vask(scenario({{route("environments"), {environments_answer(kEnvironments)}}}),
                             {.args = {"environments"}, .input = "{\"token\":\"e2e-token\"}\n"});
  // The tools come out in name order, gcc before python, although the constant lists python first.
  // The line break inside the arm64 reason is dropped, and the missing reason of win still prints
  // its two-space indent.
  expect_outcome(outcome, 0,
                 "linux-x64: 利用可能\n"
                 "  待機中\n"
                 "  CPU: 8 / メモリー: 16384 MiB\n"
                 "  gcc: 12.2\n"
                 "  python: 3.11\n"
                 "arm64: 利用可能（実行中）\n"
                 "  実行中です\n"
                 "  ツール情報は未報告、または検証期限切れです\n"
                 "win: 利用不可（実行中）\n"
                 "  \n"
                 "  ツール情報は未報告、または検証期限切れです\n",
                 "");

  // One fetch leaves two records: the CONNECT that opens the tunnel, then the GET sent through it.
  // This must be an ASSERT, because the lines below index both.
  ASSERT_EQ(outcome.records.size(), 2u) << json(outcome.records).dump(1);
  EXPECT_EQ(outcome.records[0]["type"], "connect");
  EXPECT_EQ(outcome.records[0]["request_line"], "CONNECT ci.vask.test:443 HTTP/1.1");
  // The whole header list is compared, order included, so this also shows that the bearer token is
  // not sent with the CONNECT.
  EXPECT_EQ(headers_of(outcome.records[0]),
            (Headers{{"Host", "ci.vask.test:443"}, {"Proxy-Connection", "Keep-Alive"}}));
  const json& request = outcome.records[1];
  EXPECT_EQ(request["method"], "GET");
  // The target ends in a bare question mark because no query parameters are given; the scenario's
  // key has none, yet its answer is served.
  EXPECT_EQ(request["target"], route("environments?"));
  EXPECT_EQ(request["version"], "HTTP/1.1");
  EXPECT_EQ(headers_of(request),
            (Headers{{"Host", "ci.vask.test"}, {"Accept", "*/*"}, {"Authorization", "Bearer e2e-token"}}));
}

TEST(ProgramTest, EnvironmentsAsJsonIsTheWholeDocumentOnOneLine) {
  const json document = {{"schema_version", 1},
                         {"generated_at", "2026-01-02T03:04:05Z"},
                         {"environments", json::array({{{"label", "a\u001b"}, {"ready", true}, {"cpu", 1.5}}})}};
  Outcome outcome = run_vask(scenario({{route("environments"), {environments_answer(document)}}}),
                             {.args = {"envs", "--json"}});
  expect_outcome(outcome, 0,
                 R"({"environments":[{"cpu":1.5,"label":"a\u001b","ready":true}],"generated_at":"2026-01-02T03:04:05Z","schema_version":1})"
                 "\n",
                 "");
  ASSERT_EQ(outcome.requests().size(), 1u);
  EXPECT_EQ(outcome.requests()[0]["target"], route("environments?"));
}

// The program has no environment variable of its own: those its libraries
// would read to report on themselves or to change how memory is used are
// not read, and what the user sees stays the same.
TEST(ProgramTest, TheLibrariesVariablesChangeNothing) {
  const json document = {{"schema_version", 1}, {"environments", json::array({{{"label", "linux"}, {"ready", true}}})}};
  // The mimalloc variables would make that library write reports to standard error, which is why
  // the empty standard error expected below matters as much as the output.
  Outcome outcome = run_vask(scenario({{route("environments"), {environments_answer(document)}}}),
                             {.args = {"environments", "--json"},
                              .env = {{"MIMALLOC_VERBOSE", "1"},
                                      {"MIMALLOC_SHOW_STATS", "1"},
                                      {"MIMALLOC_SHOW_ERRORS", "1"},
                                      {"MALLOC_CHECK_", "3"},
                                      {"OPENSSL_CONF", "/nonexistent/openssl.cnf"}}});
  expect_outcome(outcome, 0, document.dump() + "\n", "");
}

TEST(ProgramTest, BadAnswersEndWithTheirMessageAndStatusOne) {
  // Used where the answer carries no error message of its own to show: the HTML page and the empty
  // redirect body.
  const std::string unavailable = "CIサービスを利用できません。権限と更新状況を確認してください";
  // Each answer has one thing wrong. The last body, for example, is a valid document, but only its
  // first 10 bytes are sent, which leaves {"schema_v and nothing that parses.
  struct Case {
    std::string name;
    json answer;
    std::string err;
  } cases[] = {
      {"404 with an error body",
       json{{"status", 404},
            {"json", json{{"error", json{{"code", "not_found"}, {"message", "環境が見つかりません\u0007"}}}}}},
       "HTTP 404: 環境が見つかりません\u0007\n"},
      {"500 with HTML",
       json{{"status", 500},
            {"headers", header_list({{"Content-Type", "text/html"}})},
            {"body", "<html><body><h1>Internal Server Error</h1></body></html>"}},
       "HTTP 500: " + unavailable + "\n"},
      {"302 not followed",
       json{{"status", 302}, {"headers", header_list({{"Location", "https://ci.vask.test/login"}})}, {"body", ""}},
       "HTTP 302: " + unavailable + "\n"},
      {"schema_version 2", json{{"json", json{{"schema_version", 2}, {"environments", json::array()}}}},
       "CI APIのバージョンが未対応です。vask update を実行してください\n"},
      {"body cut short", json{{"body", R"({"schema_version":1,"environments":[]})"}, {"cut_after", 10}},
       "CIサービスからJSONを取得できませんでした\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = run_vask(scenario({{route("environments"), {c.answer}}}), {.args = {"environments"}});
    expect_outcome(outcome, 1, "", c.err);
    // Exactly one request means that a failed answer is not retried and that the redirect's
    // Location is not fetched.
    ASSERT_EQ(outcome.requests().size(), 1u) << json(outcome.records).dump(1);
    EXPECT_EQ(outcome.requests()[0]["target"], route("environments?"));
  }
}

TEST(ProgramTest, TheShippedBuildTrustsNeitherTheTestCaNorTheCertificateVariables) {
  // This runs production_program() instead of the default program. All three variables point at
  // the test CA, so honouring one that leads to it would let the handshake succeed and the answer
  // through.
  Outcome outcome = run_vask(scenario({{route("environments"), {environments_answer(kEnvironments)}}}),
                             {.args = {"environments"},
                              .env = {{"SSL_CERT_FILE", test_ca_file()},
                                      {"SSL_CERT_DIR", test_ca_dir()},
                                      {"CURL_CA_BUNDLE", test_ca_file()}},
                              .program = production_program()});
  expect_outcome(outcome, 1, "", "CIサービスへの接続に失敗しました\n");
  // The tunnel opens, then the TLS handshake fails. With exactly two records and no request among
  // them, the token was never sent.
  ASSERT_EQ(outcome.records.size(), 2u) << json(outcome.records).dump(1);
  EXPECT_EQ(outcome.records[0]["type"], "connect");
  EXPECT_EQ(outcome.records[1]["type"], "tls_error");
}

}  // namespace
}  // namespace vask::e2e
