#pragma once

#include <string_view>

#include "api/ci_client.h"
#include "cli/cli.h"
#include "platform/ci_error.h"

namespace vask::api {

// ("repo", slug), then ("run", n) or ("run_id", n) when given. The
// repository is resolved first, so its failure wins over a bad number.
Result<QueryPairs> run_query(const cli::Run& run, std::string_view service_host);

// run_query, then ("tail", n), then ("job_id", n) when a job is given.
Result<QueryPairs> logs_query(const cli::Logs& logs, std::string_view service_host);

// logs_query followed by ("format", "text").
Result<QueryPairs> log_save_query(const cli::Logs& logs, std::string_view service_host);

}  // namespace vask::api
