#include "status/watch_status.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "api/run_query.h"
#include "status/document_equality.h"
#include "status/render_status.h"
#include "status/status_document.h"

namespace vask::status {

Result<void> watch_status(const cli::Status& options, cli::CommandEnv& env) {
  auto pairs = api::run_query(options.run, env.service_host);
  if (!pairs) return pairs.error();

  const auto start = env.clock.now();
  // Null never equals a status document (always an object), so the first
  // document is always printed.
  nlohmann::json previous;
  for (;;) {
    auto document = env.client.get_json("status", *pairs);
    if (!document) return document.error();
    if (!documents_equal(*document, previous)) {
      auto rendered = render_status(*document, options.json, env.out);
      if (!rendered) return rendered;
      // Someone is watching a terminal: show each change at once.
      env.out.flush();
    }
    const bool finished = is_finished(*document);
    previous = std::move(*document);
    if (finished || !options.watch) return success();
    // Tested only between fetches: a fetch under way is never cut short here.
    if (env.clock.now() - start >= std::chrono::seconds(options.timeout)) {
      return CiError{"待機時間の上限に達しました。ジョブは停止していません", {}};
    }
    env.clock.sleep_for(std::chrono::seconds(options.interval));
  }
}

}  // namespace vask::status
