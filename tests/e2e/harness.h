#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/background_process.h"
#include "support/files_on_disk.h"
#include "support/temp_dir.h"
#include "under_emulator.h"
#include "under_wine.h"

namespace vask::e2e {

using nlohmann::json;

// The test build of the tool (host ci.vask.test, trusting the test CA only).
std::string e2e_program();
// The shipped build, with the default roots.
std::string production_program();
// API base of the test build.
inline constexpr std::string_view kApiBase =
    "https://ci.vask.test/user/settings/actions/runners/vask-ci/api/ci/";
// Path part of kApiBase, as the stand-in's routes and records name it.
inline constexpr std::string_view kApiPath = "/user/settings/actions/runners/vask-ci/api/ci/";
// The stand-in's route for `name` below kApiPath ("status", "download/1/2/3").
inline std::string route(std::string_view name) { return std::string(kApiPath) + std::string(name); }
// Where the artifact file that the tests' status documents list is fetched.
inline const std::string kDownloadUrl = std::string(kApiBase) + "download/1/2/3";

// PEM text of the test CA, and paths of the CA file and of a certificate
// directory holding it.
std::string test_ca_pem();
std::string test_ca_file();
std::string test_ca_dir();
// PEM text of the roots the shipped build embeds.
std::string production_roots_pem();

// A scenario for the stand-in: each route path with its answers in order
// (members of an answer as in standin.py).
json scenario(const std::vector<std::pair<std::string, std::vector<json>>>& routes);
// Response headers for an answer, kept in this order.
json header_list(const std::vector<std::pair<std::string, std::string>>& headers);

using vask::testing::read_file;

// One stand-in CI service, started with a scenario (see standin.py) in its
// own temporary directory and stopped when dropped.
class StandIn {
 public:
  explicit StandIn(const json& scenario);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>", for HTTPS_PROXY.
  std::string proxy_url() const;
  // Everything recorded so far, in order (see standin.py for the members).
  std::vector<json> records() const;
  // Only the requests made inside tunnels.
  std::vector<json> requests() const;
  // Stops the service; records stay readable.
  void stop();

 private:
  testing::TempDir dir_;
  std::unique_ptr<testing::BackgroundProcess> process_;
  int port_ = 0;
};

// Sets or removes environment variables of this process for one scope.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The environment a run of the tool gets on top of this process's:
// HTTPS_PROXY pointing at `standin`, and what wine needs.
std::vector<std::pair<std::string, std::string>> tool_environment(const StandIn& standin);

// The proxy variables that libcurl reads; all are cleared for a run.
const std::vector<std::string>& proxy_variables();

// How to run the tool once.
struct Invocation {
  std::vector<std::string> args;
  // Standard input; absent closes it at once.
  std::optional<std::string> input = std::string(R"({"token":"e2e-token"})");
  // Extra environment on top of HTTPS_PROXY pointing at the stand-in.
  std::vector<std::pair<std::string, std::string>> env;
  std::string program = e2e_program();
  // Also send plain HTTP through the stand-in (HTTP_PROXY), so that any
  // plain request the tool makes is recorded there as a "proxy_request".
  bool proxy_plain_http = false;
  // Working directory; empty runs it in a fresh temporary directory.
  std::string cwd;
  // Runs the tool through this command prefix (such as one that drops
  // privileges); empty runs it directly.
  std::vector<std::string> wrapper;
  // Starts the tool with this standard stream (0, 1 or 2) closed, as a
  // parent that closed it before starting the tool would.
  std::optional<int> closed_stream;
};

// What the user saw, and what the service received.
struct Outcome {
  int exit_status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
  std::vector<json> records;  // everything the stand-in recorded
  std::vector<json> requests() const;
};

// Starts a stand-in with `scenario`, runs the tool in a fresh temporary
// directory through it, stops the stand-in and returns what happened.
Outcome run_vask(const json& scenario, const Invocation& invocation);

// Compares bytes; on a mismatch the message shows both as blocks.
::testing::AssertionResult same_bytes(std::string_view what, std::string_view expected,
                                      std::string_view actual);

// Checks exit status, standard output and standard error at once.
void expect_outcome(const Outcome& outcome, int exit_status, std::string_view out,
                    std::string_view err);

// The headers of a recorded request or CONNECT, as [name, value] pairs.
std::vector<std::pair<std::string, std::string>> headers_of(const json& record);

}  // namespace vask::e2e
