#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "api/ci_client.h"
#include "base/ci_error.h"
#include "command/command_env.h"

namespace vask::polling {

// What sets one polling command apart from another; the loop itself is shared
// by `status --watch` and `logs --follow`.
struct PollLoop {
  // The relative API path and the query pairs, the same on every fetch.
  std::string_view path;
  const api::QueryPairs& query;
  // Off: one fetch, shown, and done.
  bool repeat = false;
  std::chrono::seconds period;
  // Seconds after the start at which polling gives up; any unsigned number.
  std::uint64_t limit_seconds = 0;
  // The failure's message once the limit has passed.
  std::string_view out_of_time;
  // Writes a document that differs from the one fetched before it.
  std::function<Result<void>(const nlohmann::json&)> render;
  // Whether a document ends the polling with success.
  std::function<bool(const nlohmann::json&)> finished;
};

// Fetches, shows the document when it changed (and flushes it, for someone
// watching a terminal), and ends with success when it is finished or when
// `repeat` is off; otherwise fails once the limit has passed, or sleeps one
// period and fetches again. The limit is tested only between fetches, never
// cutting one short. A failed fetch ends the loop at once, and so does output
// that could not be written: nobody is left to see the next document.
Result<void> poll(const PollLoop& loop, command::CommandEnv& env);

}  // namespace vask::polling
