#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ci_error.h"

namespace vask::context {

// The owner/repo slug a command is about: `repo` exactly as typed when given,
// otherwise taken from the `origin` remote of the git working copy in the
// current directory, which must point at `service_host`.
Result<std::string> resolve_repository(const std::optional<std::string>& repo,
                                       std::string_view service_host);

// The same, with git asked in `working_dir` instead of the current directory
// (an empty text keeps the current one).
Result<std::string> resolve_repository(const std::optional<std::string>& repo,
                                       std::string_view service_host,
                                       const std::string& working_dir);

// Whether `text` is two segments of ASCII letters, digits, "-", "." and "_",
// each non-empty and neither "." nor "..", joined by one "/".
bool is_repo_slug(std::string_view text);

}  // namespace vask::context
