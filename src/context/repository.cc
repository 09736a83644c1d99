#include "context/repository.h"

namespace vask::context {
namespace {

const char kBadSlug[] = "リポジトリ名は owner/repo で指定してください";
const char kNoRepository[] = "リポジトリを -r owner/repo で指定してください";

bool is_segment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool is_repo_slug(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return is_segment(text.substr(0, slash)) && is_segment(text.substr(slash + 1));
}

// Placeholder for the git remote lookup; --repo already works.
Result<std::string> resolve_repository(const std::optional<std::string>& repo, std::string_view) {
  if (!repo) return CiError{kNoRepository, {}};
  if (!is_repo_slug(*repo)) return CiError{kBadSlug, {}};
  return *repo;
}

}  // namespace vask::context
