/*
 * Turns the repository and run selection into query pairs and hands them to the shared poll loop
 * with this command's renderer and end test; if either step fails, its error is returned before
 * polling starts.
 */
#include "status/run_status.h"

#include <chrono>

#include "api/run_query.h"
#include "polling/poll_loop.h"
#include "status/render_status.h"
#include "status/status_document.h"

namespace vask::status {

Result<void> run_status(const cli::Status& options, command::CommandEnv& env) {
  auto slug = env.repository.resolve(options.run.repo);
  if (!slug) return slug.error();
  auto pairs = api::run_query(*slug, options.run);
  if (!pairs) return pairs.error();
  // `query` and `render` refer to locals of this function, so they are valid only until poll
  // returns.
  return polling::poll(
      {
          .path = "status",
          .query = *pairs,
          .repeat = options.watch,
          .period = std::chrono::seconds(options.interval),
          .limit_seconds = options.timeout,
          .out_of_time = "待機時間の上限に達しました。ジョブは停止していません",
          .render = [&](const nlohmann::json& document) { return render_status(document, options.json, env.streams.out); },
          .finished = is_finished,
      },
      env);
}

}  // namespace vask::status
