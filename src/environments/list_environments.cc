/*
 * Fetches the environments document once and writes it as one compact JSON line or as rendered
 * text, returning early on a failed fetch.
 */
#include "environments/list_environments.h"

#include "environments/render_environments.h"
#include "text/compact_json.h"

namespace vask::environments {

Result<void> list_environments(const cli::Environments& options, command::CommandEnv& env) {
  auto document = env.client.get_json("environments", {});
  if (!document) return document.error();
  if (options.json) {
    auto line = text::compact_json(*document);
    if (!line) return line.error();
    env.streams.out << *line << '\n';
  } else {
    render_environments(*document, env.streams.out);
  }
  // Flushed first, so that an error in buffered output shows before the result is decided.
  env.streams.out.flush();
  return command::output_written(env);
}

}  // namespace vask::environments
