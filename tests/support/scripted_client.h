#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "api/ci_client.h"
#include "command/command_env.h"
#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/fake_repository.h"

namespace vask::testing {

// The API base the command tests' clients are made with.
inline constexpr char kTestApiBase[] = "https://ci.vask.test/user/settings/actions/runners/vask-ci/api/ci/";

// The token the scripted clients send unless a test names another.
inline constexpr char kTestToken[] = "tok";

// A request as one line: its URL, its authorization and its time limit, so
// a test compares all that was sent at once and a mismatch shows the part
// that differs.
std::string sent(const api::HttpRequest& request);
// That line for a GET of a JSON document: 60 seconds for the response head,
// and 60 again for the body.
std::string json_request(const std::string& url, const std::string& token = kTestToken);
// That line for a streamed transfer (a whole log, an artifact file): 1800
// seconds for the whole exchange.
std::string transfer_request(const std::string& url, const std::string& token = kTestToken);

// A client whose transport is a FakeHttpTransport answering from `script`;
// `fake` lives as long as `client`.
struct ScriptedClient {
  FakeHttpTransport* fake;
  api::CiClient client;
};
ScriptedClient make_scripted_client(std::deque<ScriptedResponse> script = {}, const std::string& base = kTestApiBase,
                                    std::string token = kTestToken);

// What a command's test lends it: a scripted client on kTestApiBase, the
// output streams, a fake clock and a fake repository. When it goes, it checks
// that every scripted answer was asked for and, unless standard error is a
// terminal, that nothing was written there.
struct CommandHarness {
  explicit CommandHarness(std::deque<ScriptedResponse> script = {});
  ~CommandHarness();
  // The environment of one run, writing to `to` and reading `with`.
  command::CommandEnv env(std::ostream& to, platform::Clock& with);
  command::CommandEnv env() { return env(out, clock); }

  FakeHttpTransport* fake = nullptr;
  std::optional<api::CiClient> client;
  FakeClock clock;
  FakeRepository repository;
  std::ostringstream out;
  std::ostringstream err;
  // What the command is told of standard error.
  bool terminal = false;
  std::size_t columns = 0;
};

}  // namespace vask::testing
