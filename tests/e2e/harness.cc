/*
 * Runs the tool as a child process against a local Python service and gathers what both sides saw.
 * run_vask hands the scenario to a StandIn, which writes it to a file, starts the service and
 * reads the port from the first line it prints. That port becomes the proxy address in the tool's
 * environment, and once the tool has ended the service is stopped and its request log parsed into
 * the Outcome. Tests that need the tool in the background combine StandIn, proxy_variables and
 * tool_environment themselves.
 */
#include "harness.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace vask::e2e {
namespace {

constexpr std::chrono::milliseconds kStartLimit{20'000};
// No single run of the tool in these tests takes anywhere near this long.
constexpr std::chrono::milliseconds kRunLimit{120'000};

// Bytes as a readable block: control characters and bytes that are not
// printable ASCII or UTF-8 lead bytes shown as escapes, line feeds kept.
std::string block(std::string_view bytes) {
  std::string shown;
  // The loop variable has to be unsigned: as signed chars, bytes from 0x80 up would be negative,
  // count as below 0x20 and turn Japanese text into escapes. As it is they pass through unchanged,
  // while a tab becomes "\x09".
  for (unsigned char c : bytes) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  // Tells "a" from "a\n" in a failure message; empty input yields an empty block without the note.
  if (!bytes.empty() && bytes.back() != '\n') shown += "⟨no final line feed⟩\n";
  return shown;
}

}  // namespace

// The emulator is asked about first, then Wine, and the native build is the fallback; the
// functions below keep the same order, so program and certificates come from one build tree.
std::string e2e_program() {
  if (under_emulator()) return *emulated_build() + "/vask-ci-e2e";
  return under_wine() ? *windows_build() + "/vask-ci-e2e.exe" : std::string(VASK_E2E_PROGRAM);
}
std::string production_program() {
  if (under_emulator()) return *emulated_build() + "/vask-ci";
  return under_wine() ? *windows_build() + "/vask-ci.exe" : std::string(VASK_PRODUCTION_PROGRAM);
}
// The Windows and the emulated builds embed the CA their own build tree made.
std::string test_certs_dir() {
  if (under_emulator()) return *emulated_build() + "/test-certs";
  return under_wine() ? *windows_build() + "/test-certs" : std::string(VASK_TEST_CERTS_DIR);
}
std::string test_ca_file() { return test_certs_dir() + "/ca.pem"; }
std::string test_ca_dir() { return test_certs_dir() + "/ca-dir"; }
std::string test_ca_pem() { return read_file(test_ca_file()); }
std::string production_roots_pem() { return read_file(VASK_PRODUCTION_ROOTS); }

json scenario(const std::vector<std::pair<std::string, std::vector<json>>>& routes) {
  json doc = {{"routes", json::object()}};
  // Assignment means that a path listed twice keeps only its last list of answers.
  for (const auto& [path, answers] : routes) doc["routes"][path] = answers;
  return doc;
}

json header_list(const std::vector<std::pair<std::string, std::string>>& headers) {
  // An array of pairs, since a JSON object would sort the names and hold each only once.
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back(json::array({name, value}));
  return list;
}

StandIn::StandIn(const json& scenario) {
  const std::string scenario_path = dir_.str() + "/scenario.json";
  // The unnamed stream is destroyed at the end of this statement, so the file is complete and
  // closed before the service starts.
  std::ofstream(scenario_path, std::ios::binary) << scenario.dump();
  platform::ProcessSpec spec;
  spec.argv = {VASK_PYTHON,
               std::string(VASK_STANDIN_DIR) + "/standin.py",
               "--scenario", scenario_path,
               "--log", dir_.str() + "/requests.jsonl",
               "--cert", test_certs_dir() + "/server.pem",
               "--key", test_certs_dir() + "/server.key",
               "--lifetime", "600"};
  auto started = testing::start_process(spec);
  // A constructor cannot use ASSERT macros, so each failure is recorded and port_ is left without
  // a positive value; callers check running() before going on.
  if (!started) {
    ADD_FAILURE() << "cannot start the stand-in: " << started.error().message;
    return;
  }
  // Stored before the port is read, so that the destructor also stops a service that never
  // reported one.
  process_ = std::move(started).value();
  auto line = process_->read_line(kStartLimit);
  if (!line) {
    ADD_FAILURE() << "the stand-in did not report its port: " << line.error().message;
    return;
  }
  // atoi gives 0 for text that is not a number, which running() treats as not started.
  port_ = std::atoi(line->c_str());
  if (port_ <= 0) ADD_FAILURE() << "the stand-in reported no port: " << *line;
}

StandIn::~StandIn() { stop(); }

void StandIn::stop() {
  // Dropping the process makes a second call harmless: run_vask stops the service and the
  // destructor then does so again. port_ is kept, so running() stays true afterwards.
  if (process_) process_->stop();
  process_.reset();
}

std::string StandIn::proxy_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<json> StandIn::records() const {
  std::vector<json> records;
  std::istringstream lines(read_file(dir_.str() + "/requests.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) records.push_back(json::parse(line));
  }
  return records;
}

std::vector<json> StandIn::requests() const {
  std::vector<json> requests;
  for (auto& r : records()) {
    if (r["type"] == "request") requests.push_back(r);
  }
  return requests;
}

ScopedEnv::~ScopedEnv() {
  // Undone newest first, because a variable changed twice has two entries. With A=1 set to 2 and
  // then 3, the saved values are 1 and 2; going backwards restores 2, then 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  const char* old = ::getenv(name.c_str());
  // Copied at once, as a later setenv may invalidate the pointer; nullopt keeps an unset variable
  // apart from an empty one.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

const std::vector<std::string>& proxy_variables() {
  static const std::vector<std::string> names = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                                 "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};
  return names;
}

std::vector<json> Outcome::requests() const {
  std::vector<json> requests;
  for (const auto& r : records) {
    if (r["type"] == "request") requests.push_back(r);
  }
  return requests;
}

std::vector<std::pair<std::string, std::string>> tool_environment(const StandIn& standin) {
  std::vector<std::pair<std::string, std::string>> env = {{"HTTPS_PROXY", standin.proxy_url()}};
  // Wine's own notes on standard error would mix with the program's.
  if (under_wine()) env.emplace_back("WINEDEBUG", "-all");
  return env;
}

Outcome run_vask(const json& scenario, const Invocation& invocation) {
  Outcome outcome;
  StandIn standin(scenario);
  // The StandIn has already recorded the failure; the caller gets exit status -1 and no records.
  if (!standin.running()) return outcome;

  testing::TempDir work;
  platform::ProcessSpec spec;
  // The order is wrapper, program, arguments, so a wrapper such as sh -c with a script receives
  // the whole command as "$@".
  spec.argv = invocation.wrapper;
  const auto command = invocation.closed_stream
                           ? command_without_stream(invocation.program, *invocation.closed_stream)
                           : command_for(invocation.program);
  spec.argv.insert(spec.argv.end(), command.begin(), command.end());
  spec.argv.insert(spec.argv.end(), invocation.args.begin(), invocation.args.end());
  spec.stdin_data = invocation.input;
  // HTTPS_PROXY is both removed here and set on the next line, so this relies on removals being
  // applied before settings.
  spec.env_unset = proxy_variables();
  spec.env_set = tool_environment(standin);
  if (invocation.proxy_plain_http) spec.env_set.emplace_back("HTTP_PROXY", standin.proxy_url());
  spec.env_set.insert(spec.env_set.end(), invocation.env.begin(), invocation.env.end());
  spec.cwd = invocation.cwd.empty() ? work.str() : invocation.cwd;
  spec.timeout = kRunLimit;

  auto result = platform::run_process(spec);
  // Stopped before the log is read, so that nothing can be added to it afterwards; the records are
  // returned even if the tool could not be run.
  standin.stop();
  outcome.records = standin.records();
  if (!result) {
    ADD_FAILURE() << "cannot run " << invocation.program << ": " << result.error().message;
    return outcome;
  }
  outcome.exit_status = result->exit_status;
  outcome.timed_out = result->timed_out;
  outcome.out = std::move(result->out);
  outcome.err = std::move(result->err);
  if (outcome.timed_out) ADD_FAILURE() << invocation.program << " was killed after its time ran out";
  return outcome;
}

::testing::AssertionResult same_bytes(std::string_view what, std::string_view expected,
                                      std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " differs\n"
         << "----- expected (" << expected.size() << " bytes) -----\n"
         << block(expected) << "----- actual (" << actual.size() << " bytes) -----\n"
         << block(actual) << "-----";
}

void expect_outcome(const Outcome& outcome, int exit_status, std::string_view out,
                    std::string_view err) {
  // These are EXPECT checks, so one mismatch does not hide the others: a wrong exit status is
  // reported together with the error text that explains it.
  EXPECT_EQ(outcome.exit_status, exit_status) << "exit status";
  EXPECT_TRUE(same_bytes("standard output", out, outcome.out));
  EXPECT_TRUE(same_bytes("standard error", err, outcome.err));
}

std::vector<std::pair<std::string, std::string>> headers_of(const json& record) {
  std::vector<std::pair<std::string, std::string>> headers;
  // at() throws when a member is absent, whereas operator[] on a const object must not be given a
  // missing key. Order and repeated names are preserved.
  for (const auto& h : record.at("headers")) headers.emplace_back(h.at(0), h.at(1));
  return headers;
}

}  // namespace vask::e2e
