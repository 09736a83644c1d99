#include "logs/show_logs.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "api/run_query.h"
#include "logs/render_logs.h"
#include "polling/poll_loop.h"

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

}  // namespace

Result<void> show_logs(const cli::Logs& options, command::CommandEnv& env) {
  auto slug = env.repository.resolve(options.run.repo);
  if (!slug) return slug.error();
  auto pairs = api::logs_query(*slug, options);
  if (!pairs) return pairs.error();
  // Lines already shown, per job, across all passes of this command.
  ShownLines shown_lines;
  return polling::poll(
      {
          .path = "logs",
          .query = *pairs,
          .repeat = options.follow,
          .period = kPollPeriod,
          .limit_seconds = options.timeout,
          .out_of_time = "ログの待機時間が上限に達しました",
          .render = [&](const json& document) { return render_logs(document, options.json, shown_lines, env.streams.out); },
          .finished = is_final,
      },
      env);
}

}  // namespace vask::logs
