#pragma once

#include <string>

#include "api/ci_client.h"
#include "base/ci_error.h"
#include "cli/cli.h"

namespace vask::api {

// ("repo", slug), then ("run", n) or ("run_id", n) when given. `slug` is the
// resolved repository: a command resolves it first, so that its failure wins
// over a bad number.
Result<QueryPairs> run_query(const std::string& slug, const cli::Run& run);

// run_query, then ("tail", n), then ("job_id", n) when a job is given.
Result<QueryPairs> logs_query(const std::string& slug, const cli::Logs& logs);

// logs_query followed by ("format", "text").
Result<QueryPairs> log_save_query(const std::string& slug, const cli::Logs& logs);

}  // namespace vask::api
