#include "logs/follow_logs.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "api/run_query.h"
#include "logs/render_logs.h"
#include "status/document_equality.h"

namespace vask::logs {
namespace {

using json = nlohmann::json;

constexpr std::chrono::seconds kPollPeriod{5};

// Every job's log is final: each is an object marked complete, or whose log
// has expired on the service. No jobs at all is not final; they may still come.
bool is_final(const json& document) {
  if (!document.is_object()) return false;
  const auto jobs = document.find("jobs");
  if (jobs == document.end() || !jobs->is_array() || jobs->empty()) return false;
  for (const json& job : *jobs) {
    if (!job.is_object()) return false;
    const auto complete = job.find("complete");
    if (complete != job.end() && complete->is_boolean() && complete->get<bool>()) continue;
    const auto reason = job.find("reason");
    if (reason != job.end() && reason->is_string() && reason->get_ref<const std::string&>() == "expired") continue;
    return false;
  }
  return true;
}

// The limit is any unsigned number of seconds; comparing whole seconds keeps
// a huge limit from overflowing the clock's duration.
bool limit_reached(std::chrono::steady_clock::duration elapsed, std::uint64_t limit_seconds) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return whole >= 0 && static_cast<std::uint64_t>(whole) >= limit_seconds;
}

}  // namespace

Result<void> follow_logs(const cli::Logs& options, cli::CommandEnv& env) {
  auto pairs = api::logs_query(options, env.service_host);
  if (!pairs) return pairs.error();

  const auto start = env.clock.now();
  // Null never equals a logs document (always an object), so the first one
  // is always rendered.
  json previous;
  ShownLines shown_lines;
  for (;;) {
    auto document = env.client.get_json("logs", *pairs);
    if (!document) return document.error();
    if (!status::documents_equal(*document, previous)) {
      auto rendered = render_logs(*document, options.json, shown_lines, env.out);
      if (!rendered) return rendered;
      // Someone is following a terminal: show new lines at once.
      env.out.flush();
    }
    const bool final = is_final(*document);
    previous = std::move(*document);
    if (!options.follow || final) return success();
    if (limit_reached(env.clock.now() - start, options.timeout)) {
      return CiError{"ログの待機時間が上限に達しました", {}};
    }
    env.clock.sleep_for(kPollPeriod);
  }
}

}  // namespace vask::logs
