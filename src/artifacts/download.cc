#include "artifacts/download.h"

#include <cstdint>
#include <vector>

#include "api/json_members.h"
#include "api/run_query.h"
#include "artifacts/artifact_path.h"
#include "artifacts/download_artifact_file.h"
#include "artifacts/staged_file.h"
#include "base/utf8.h"
#include "text/compact_json.h"
#include "text/progress_line.h"
#include "text/quoted_path.h"

namespace vask::artifacts {
namespace {

const char kNoList[] = "成果物一覧がありません";
const char kNothingSelected[] =
    "指定した成果物はまだありません。vask ci status でアップロード状態を確認してください";
const char kNotAvailable[] = "成果物はアップロード中、または保持期限切れです";
const char kTruncated[] = "成果物一覧が上限に達しています。管理者に確認してください";
const char kNoName[] = "成果物名がありません";
const char kNoPath[] = "成果物パスがありません";
const char kBadSize[] = "成果物サイズが不正です";

// A JSON document holds only Unicode text, and a directory's name on disk
// may be any bytes. The refusal shows the path quoted, so that the failure
// report can still be written as JSON.
Result<void> json_can_hold(const std::string& dir) {
  if (base::is_valid_utf8(dir)) return success();
  return CiError{"出力先のパスがUTF-8ではないため --json で出力できません: " + text::quoted_path(dir), {}};
}

bool has_download_url(const nlohmann::json& entry) { return api::string_member(entry, "download_url") != nullptr; }

}  // namespace

Result<void> download_artifacts(const cli::Download& options, command::CommandEnv& env) {
  // The JSON result names every stored file by its path, so a directory it
  // cannot name is refused before any file is fetched: the directory as
  // given before anything else, and its canonical form (which may take
  // bytes from the working directory or a link) as soon as that is known.
  if (options.json) {
    if (auto holds = json_can_hold(options.dir); !holds) return holds.error();
  }
  auto slug = env.repository.resolve(options.run.repo);
  if (!slug) return slug.error();
  auto pairs = api::run_query(*slug, options.run);
  if (!pairs) return pairs.error();
  auto doc = env.client.get_json("status", *pairs);
  if (!doc) return doc.error();
  auto output_dir = prepare_output_dir(options.dir);
  if (!output_dir) return output_dir.error();
  if (options.json) {
    if (auto holds = json_can_hold(*output_dir); !holds) return holds.error();
  }

  auto artifacts = doc->find("artifacts");
  if (artifacts == doc->end() || !artifacts->is_array()) return CiError{kNoList, {}};

  std::vector<const nlohmann::json*> selected;
  for (const auto& entry : *artifacts) {
    if (options.artifact) {
      const std::string* name = api::string_member(entry, "name");
      if (name == nullptr || *name != *options.artifact) continue;
    }
    selected.push_back(&entry);
  }
  if (selected.empty()) return CiError{kNothingSelected, {}};
  // A partly available artifact is not fetched at all.
  for (const auto* entry : selected) {
    if (!has_download_url(*entry)) return CiError{kNotAvailable, {}};
  }
  auto truncated = doc->find("artifacts_truncated");
  if (truncated != doc->end() && truncated->is_boolean() && truncated->get<bool>()) {
    return CiError{kTruncated, {}};
  }

  // Only a person at a terminal sees progress; scripts get the result bytes alone.
  text::ProgressLine progress(env.streams.err, env.streams.err_is_terminal && !options.json, env.clock,
                              env.streams.err_columns);
  nlohmann::json files = nlohmann::json::array();
  for (const auto* entry : selected) {
    const std::string* name = api::string_member(*entry, "name");
    if (name == nullptr) return CiError{kNoName, {}};
    const std::string* path = api::string_member(*entry, "path");
    if (path == nullptr) return CiError{kNoPath, {}};
    auto target = resolve_artifact_target(*output_dir, *name,
                                          *path, options.artifact.has_value());
    if (!target) return target.error();
    // Every selected entry has its URL: checked for all of them above.
    const std::string& url = *api::string_member(*entry, "download_url");
    // Only a JSON integer from 0 to 2^64-1: negative numbers, fractions and
    // exponent forms are all refused.
    auto size = api::non_negative_integer(api::member(*entry, "size_bytes"));
    if (!size) return CiError{kBadSize, {}};

    // Name and path have passed the path checks, so they hold no control characters.
    progress.start(*name + " / " + *path, *size);
    auto file = download_artifact_file(env.client, url, *target, *size,
                                       options.clobber, &progress);
    progress.clear();
    if (!file) return file.error();
    if (!options.json) {
      env.streams.out << file->path << " (" << file->size_bytes << " bytes)\n" << std::flush;
      // Nobody sees the next file's line: stop before fetching it.
      if (auto written = command::output_written(env); !written) return written;
    }
    files.push_back({{"path", file->path}, {"sha256", file->sha256}, {"size_bytes", file->size_bytes}});
  }

  if (options.json) {
    nlohmann::json result = {
        {"files", std::move(files)},
        {"repository", api::member(*doc, "repository")},
        {"run_id", api::member(*doc, "run_id")},
        {"run_number", api::member(*doc, "run_number")},
        {"schema_version", 1},
    };
    auto text = text::compact_json(result);
    if (!text) return text.error();
    env.streams.out << *text << "\n" << std::flush;
  }
  return success();
}

}  // namespace vask::artifacts
