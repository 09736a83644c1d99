#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/ci_error.h"

namespace vask::context {

// The owner/repo slug a command is about: `repo` exactly as typed when given,
// otherwise taken from the `origin` remote of the git working copy in the
// current directory, which must point at `service_host`.
Result<std::string> resolve_repository(const std::optional<std::string>& repo,
                                       std::string_view service_host);

// Finds the repository a command is about, as a seam like the clock and the
// transport: the program asks git (GitRepository), tests answer without it.
class RepositoryResolver {
 public:
  virtual ~RepositoryResolver() = default;
  // The owner/repo slug: `repo` exactly as typed when given, otherwise the
  // working copy's; the failures are those of resolve_repository.
  virtual Result<std::string> resolve(const std::optional<std::string>& repo) = 0;
};

// The program's resolver: resolve_repository for `service_host`, with git
// asked in the current directory.
class GitRepository final : public RepositoryResolver {
 public:
  explicit GitRepository(std::string service_host) : service_host_(std::move(service_host)) {}
  Result<std::string> resolve(const std::optional<std::string>& repo) override {
    return resolve_repository(repo, service_host_);
  }

 private:
  std::string service_host_;
};

// Whether `text` is two segments of ASCII letters, digits, "-", "." and "_",
// each non-empty and neither "." nor "..", joined by one "/".
bool is_repo_slug(std::string_view text);

}  // namespace vask::context
