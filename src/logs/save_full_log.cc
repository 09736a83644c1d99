/*
 * Streams a job's log into a temporary file beside the requested path and gives it its final name
 * only once it is complete. The repository and query are settled before the request, and the
 * status and content type before a file is created. Each failure returns early, so the result line
 * is printed only after the file is in place.
 */
#include "logs/save_full_log.h"

#include <cstdint>

#include "api/http_reason.h"
#include "api/run_query.h"
#include "artifacts/body_copy.h"
#include "artifacts/staged_file.h"
#include "platform/fs.h"
#include "text/progress_line.h"

namespace vask::logs {
namespace {

// The largest log that is saved, and the refusal of a longer one.
constexpr std::uint64_t kLargestLog = std::uint64_t{512} * 1024 * 1024;
const char kTooLarge[] = "ログが512MiBを超えています";

constexpr std::size_t kChunk = 8192;
constexpr std::string_view kPlainText = "text/plain";

const char kNotALog[] = "ログ以外の応答を拒否しました";

// Visible ASCII and TAB only, and "text/plain" (parameters may follow).
bool is_plain_text(const std::string* content_type) {
  // A missing header arrives as null and is refused.
  if (content_type == nullptr || content_type->size() < kPlainText.size()) return false;
  for (unsigned char c : *content_type) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  // A case-sensitive prefix match: `text/plainly` passes, `Text/plain` does not.
  return content_type->compare(0, kPlainText.size(), kPlainText) == 0;
}

}  // namespace

Result<void> save_full_log(const cli::Logs& options, const std::string& output, command::CommandEnv& env) {
  auto slug = env.repository.resolve(options.run.repo);
  if (!slug) return slug.error();
  auto pairs = api::log_save_query(*slug, options);
  if (!pairs) return pairs.error();
  auto url = env.client.api_url("logs", *pairs);
  if (!url) return url.error();
  auto response = env.client.get_stream(*url);
  if (!response) return response.error();
  if (!response->succeeded()) {
    return CiError{"ログを取得できません (HTTP " + std::to_string(response->status) + " " +
                       std::string(api::http_reason_phrase(response->status)) + ")",
                   {}};
  }
  if (!is_plain_text(response->header("Content-Type"))) return CiError{kNotALog, {}};

  auto staged = artifacts::StagedFile::create_in(platform::containing_directory(output));
  if (!staged) return staged.error();

  // Every early return from here destroys `staged`, which removes the
  // temporary file.
  text::ProgressLine progress(env.streams.err, env.streams.err_is_terminal, env.clock, env.streams.err_columns);
  progress.start(output, std::nullopt);
  auto copied = artifacts::copy_body(*response->body, *staged, kChunk, kLargestLog,
                                     [&](std::string_view, std::uint64_t total) { progress.update(total); });
  if (!copied) return copied.error();
  // Passing the limit is not a failure of the copy itself, so it needs its own check before the
  // file can be placed.
  if (copied->longer_than_limit) return CiError{kTooLarge, {}};

  // Synced before placing, so that the final name is not given to data still waiting to be
  // written.
  auto synced = staged->sync();
  if (!synced) return synced.error();
  // With `false`, an entry already at the path is an error and is not replaced.
  auto placed = staged->place(output, false);
  if (!placed) return placed.error();
  // Erased first, so the result line does not land behind progress text when both streams share a
  // terminal.
  progress.clear();
  env.streams.out << output << " (" << copied->bytes << " bytes)\n" << std::flush;
  return success();
}

}  // namespace vask::logs
