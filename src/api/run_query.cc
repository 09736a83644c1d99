/*
 * Builds the query in layers: log_save_query extends logs_query, which extends run_query. A
 * failure in an inner layer is returned unchanged before the outer one checks or adds anything.
 */
#include "api/run_query.h"

namespace vask::api {

Result<QueryPairs> run_query(const std::string& slug, const cli::Run& run) {
  QueryPairs pairs{{"repo", slug}};
  // The number and the ID are independent: with run 3 and ID 4 both pairs go out, and the number
  // is checked first.
  if (run.run) {
    if (*run.run < 1) return CiError{"実行番号は1以上で指定してください", {}};
    pairs.emplace_back("run", std::to_string(*run.run));
  }
  if (run.run_id) {
    if (*run.run_id < 1) return CiError{"内部IDは1以上で指定してください", {}};
    pairs.emplace_back("run_id", std::to_string(*run.run_id));
  }
  return pairs;
}

Result<QueryPairs> logs_query(const std::string& slug, const cli::Logs& logs) {
  auto pairs = run_query(slug, logs.run);
  if (!pairs) return pairs;
  pairs->emplace_back("tail", std::to_string(logs.tail));
  if (logs.job) {
    if (*logs.job < 1) return CiError{"ジョブIDは1以上で指定してください", {}};
    pairs->emplace_back("job_id", std::to_string(*logs.job));
  }
  return pairs;
}

Result<QueryPairs> log_save_query(const std::string& slug, const cli::Logs& logs) {
  auto pairs = logs_query(slug, logs);
  if (!pairs) return pairs;
  pairs->emplace_back("format", "text");
  return pairs;
}

}  // namespace vask::api
