/*
 * Builds clients that answer from a script, and the one-line texts by which tests compare
 * requests. Sent and expected requests are worded by the same request_line, so they differ only
 * where their values do. CommandHarness owns a scripted client, lends it out through env() and
 * checks what is left over when it is destroyed.
 */
#include "support/scripted_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vask::testing {
namespace {

std::string request_line(const std::string& url, const std::string& authorization, std::chrono::seconds limit,
                         bool limit_covers_exchange) {
  // For example, "GET URL | Bearer tok | 60 s per phase".
  return "GET " + url + " | " + authorization + " | " + std::to_string(limit.count()) + " s " +
         (limit_covers_exchange ? "for the whole exchange" : "per phase");
}

}  // namespace

std::string sent(const api::HttpRequest& request) {
  return request_line(request.url, request.authorization, request.limit, request.limit_covers_exchange);
}

std::string json_request(const std::string& url, const std::string& token) {
  return request_line(url, "Bearer " + token, std::chrono::seconds(60), false);
}

std::string transfer_request(const std::string& url, const std::string& token) {
  return request_line(url, "Bearer " + token, std::chrono::seconds(1800), true);
}

ScriptedClient make_scripted_client(std::deque<ScriptedResponse> script, const std::string& base, std::string token) {
  auto transport = std::make_unique<FakeHttpTransport>(std::move(script));
  // Taken before the transport is moved away; the move passes on ownership but leaves the object
  // where it is, so the pointer stays good.
  FakeHttpTransport* fake = transport.get();
  auto client = api::CiClient::create(std::move(token), base, std::move(transport));
  if (!client) throw std::runtime_error(client.error().message);
  return {fake, std::move(client).value()};
}

CommandHarness::CommandHarness(std::deque<ScriptedResponse> script) {
  ScriptedClient made = make_scripted_client(std::move(script));
  fake = made.fake;
  client.emplace(std::move(made.client));
}

CommandHarness::~CommandHarness() {
  // EXPECT rather than ASSERT, so a failure here still lets the check of standard error run.
  EXPECT_TRUE(fake->unused().empty()) << "scripted answers never requested";
  if (!terminal) {
    EXPECT_EQ(err.str(), "");
  }
}

command::CommandEnv CommandHarness::env(std::ostream& to, platform::Clock& with) {
  // The lambda reads `columns` at each call, so a test may change the width during a run; the
  // harness must outlive the environment.
  return command::CommandEnv{*client,
                             {.out = to, .err = err, .err_is_terminal = terminal, .err_columns = [this] { return columns; }},
                             with,
                             repository};
}

}  // namespace vask::testing
