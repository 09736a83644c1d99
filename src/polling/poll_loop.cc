#include "polling/poll_loop.h"

#include "polling/document_equality.h"

namespace vask::polling {
namespace {

// Comparing whole seconds keeps a huge limit from overflowing the clock's
// duration type.
bool limit_reached(std::chrono::steady_clock::duration elapsed, std::uint64_t limit_seconds) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return whole >= 0 && static_cast<std::uint64_t>(whole) >= limit_seconds;
}

}  // namespace

Result<void> poll(const PollLoop& loop, command::CommandEnv& env) {
  const auto start = env.clock.now();
  // Null never equals a document from the service (always an object), so the
  // first one is always shown.
  nlohmann::json previous;
  for (;;) {
    auto document = env.client.get_json(loop.path, loop.query);
    if (!document) return document.error();
    if (!documents_equal(*document, previous)) {
      if (auto rendered = loop.render(*document); !rendered) return rendered;
      env.streams.out.flush();
      if (auto written = command::output_written(env); !written) return written;
    }
    const bool finished = loop.finished(*document);
    previous = std::move(*document);
    if (finished || !loop.repeat) return success();
    if (limit_reached(env.clock.now() - start, loop.limit_seconds)) {
      return CiError{std::string(loop.out_of_time), {}};
    }
    env.clock.sleep_for(loop.period);
  }
}

}  // namespace vask::polling
