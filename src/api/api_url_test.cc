/*
 * Checks how CiClient::api_url builds request URLs: resolving against the base, encoding the pairs
 * and reporting a parse failure. No request is sent, so the scripted client gets an empty list of
 * answers. url_or_error folds both outcomes into one string, which lets each test compare a URL or
 * an error in a single line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/ci_client.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"

namespace vask::api {
namespace {

const std::string kBase = testing::kTestApiBase;

CiClient client() { return testing::make_scripted_client({}, kBase, "token").client; }

std::string url_or_error(const Result<std::string>& url) {
  return url ? *url : "error " + url.error().message;
}

TEST(ApiUrl, JoinsThePathToTheBaseAndAlwaysOpensAQuery) {
  const auto c = client();
  EXPECT_EQ(url_or_error(c.api_url("status", {{"repo", "owner/repo"}})),
            kBase + "status?repo=owner%2Frepo");
  // Without pairs the query is set but empty, which still serialises as a bare "?".
  EXPECT_EQ(url_or_error(c.api_url("environments", {})), kBase + "environments?");
  EXPECT_EQ(url_or_error(c.api_url("logs", {{"repo", "o/r"}, {"run", "12"}, {"run_id", "34"},
                                            {"tail", "1000"}, {"job_id", "5"}, {"format", "text"}})),
            kBase + "logs?repo=o%2Fr&run=12&run_id=34&tail=1000&job_id=5&format=text");
}

TEST(ApiUrl, FormEncodesNamesAndValues) {
  const auto c = client();
  // The explicit length 3 keeps the leading NUL, where a plain literal would end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Az09*-._", "Az09*-._"},
      {"a b", "a+b"},
      {"/", "%2F"},
      {"~!'()+&=?#%", "%7E%21%27%28%29%2B%26%3D%3F%23%25"},
      {std::string("\x00\x1f\x7f", 3), "%00%1F%7F"},
      {"\xC3\xA4\xE6\x97\xA5\xFF", "%C3%A4%E6%97%A5%FF"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    // The text serves as name and as value, so one case covers both calls of the encoder.
    EXPECT_EQ(url_or_error(c.api_url("status", {{text, text}})),
              kBase + "status?" + encoded + "=" + encoded)
        << text;
  }
}

TEST(ApiUrl, FailsWithTheParsersDescription) {
  const auto c = client();
  // "//" opens an authority with nothing in it, so the base's host is not used.
  EXPECT_EQ(url_or_error(c.api_url("//", {{"repo", "o/r"}})), "error empty host");
  EXPECT_EQ(url_or_error(c.api_url("https://[::1", {})), "error invalid IPv6 address");
}

}  // namespace
}  // namespace vask::api
