#include "logs/save_full_log.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "api/http_reason.h"
#include "api/run_query.h"
#include "artifacts/staged_file.h"
#include "platform/fs.h"
#include "text/progress_line.h"

namespace vask::logs {
namespace {

constexpr std::chrono::seconds kLimit{1800};
constexpr std::uint64_t kLargestLog = 536870912;  // 512 MiB
constexpr std::size_t kChunk = 8192;
constexpr std::string_view kPlainText = "text/plain";

const char kNotALog[] = "ログ以外の応答を拒否しました";
const char kTooLarge[] = "ログが512MiBを超えています";

// Visible ASCII and TAB only, and "text/plain" (parameters may follow).
bool is_plain_text(const std::string* content_type) {
  if (content_type == nullptr || content_type->size() < kPlainText.size()) return false;
  for (unsigned char c : *content_type) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return content_type->compare(0, kPlainText.size(), kPlainText) == 0;
}

}  // namespace

Result<void> save_full_log(const cli::Logs& options, cli::CommandEnv& env) {
  if (!options.output) return CiError{"logs --output: no output path given", {}};
  const std::string& output = *options.output;

  auto pairs = api::log_save_query(options, env.service_host);
  if (!pairs) return pairs.error();
  auto url = env.client.api_url("logs", *pairs);
  if (!url) return url.error();
  auto response = env.client.get_stream(*url, kLimit);
  if (!response) return response.error();
  if (response->status < 200 || response->status > 299) {
    return CiError{"ログを取得できません (HTTP " + std::to_string(response->status) + " " +
                       std::string(api::http_reason_phrase(response->status)) + ")",
                   {}};
  }
  if (!is_plain_text(response->header("Content-Type"))) return CiError{kNotALog, {}};

  std::string directory = platform::directory_part(output);
  if (directory.empty()) directory = ".";
  auto staged = artifacts::StagedFile::create_in(directory);
  if (!staged) return staged.error();

  // One byte past the largest log is read, so that an over-size body is
  // recognised without reading the rest of it. Every early return from here
  // destroys `staged`, which removes the temporary file.
  text::ProgressLine progress(env.err, env.err_is_terminal, env.clock, env.err_columns);
  progress.start(output, std::nullopt);
  std::vector<char> buffer(kChunk);
  std::uint64_t total = 0;
  while (total <= kLargestLog) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kLargestLog + 1 - total));
    auto got = response->body->read(buffer.data(), want);
    if (!got) return got.error();
    if (*got == 0) break;
    auto written = staged->write_all(std::string_view(buffer.data(), *got));
    if (!written) return written.error();
    total += *got;
    progress.update(total);
  }
  if (total > kLargestLog) return CiError{kTooLarge, {}};

  auto synced = staged->sync();
  if (!synced) return synced.error();
  auto placed = staged->place(output, false);
  if (!placed) return placed.error();
  progress.clear();
  env.out << output << " (" << total << " bytes)\n" << std::flush;
  return success();
}

}  // namespace vask::logs
