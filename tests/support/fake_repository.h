#pragma once

#include <optional>
#include <string>

#include "context/repository.h"

namespace vask::testing {

// Finds the repository as the program does when one is typed; without one it
// answers `working_copy` instead of asking git (by default the program's
// failure for a directory that is no working copy of the service).
class FakeRepository final : public context::RepositoryResolver {
 public:
  Result<std::string> working_copy = CiError{"リポジトリを -r owner/repo で指定してください", {}};
  int asked = 0;

  Result<std::string> resolve(const std::optional<std::string>& repo) override {
    ++asked;
    // With a typed repository nothing runs git: only the slug is checked.
    if (repo) return context::resolve_repository(repo, "ci.vask.test");
    return working_copy;
  }
};

}  // namespace vask::testing
