#include "context/repository.h"

#include <utility>

#include "base/utf8.h"
#include "platform/process.h"
#include "url/url.h"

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

// UTF-8 decoding that turns every maximal invalid subsequence into U+FFFD.
// Ill-formed bytes become U+FFFD, one for each maximal subpart.
std::u32string decode_all(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const base::Utf8Char c = base::decode_utf8(s, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

std::string encode_all(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) base::append_utf8(out, cp);
  return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trimmed_text(std::string_view output) {
  std::u32string text = decode_all(output);
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return encode_all(std::u32string_view(text).substr(begin, end - begin));
}

std::string without_git_suffixes(std::string text) {
  while (text.size() >= 4 && text.compare(text.size() - 4, 4, ".git") == 0) {
    text.resize(text.size() - 4);
  }
  return text;
}

// The slug candidate named by the origin remote, or nothing when the remote
// is not on the service in one of the two accepted forms.
std::optional<std::string> candidate_from_remote(const std::string& remote,
                                                 std::string_view service_host) {
  const std::string scp_prefix = "git@" + std::string(service_host) + ":";
  if (remote.compare(0, scp_prefix.size(), scp_prefix) == 0) {
    return without_git_suffixes(remote.substr(scp_prefix.size()));
  }
  auto url = url::parse_url(remote);
  if (!url || !url->host || *url->host != service_host) return std::nullopt;
  std::string path = url->path;
  path.erase(0, path.find_first_not_of('/'));
  return without_git_suffixes(std::move(path));
}

}  // namespace

bool is_repo_slug(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return is_segment(text.substr(0, slash)) && is_segment(text.substr(slash + 1));
}

Result<std::string> resolve_repository(const std::optional<std::string>& repo,
                                       std::string_view service_host) {
  std::string candidate;
  if (repo) {
    candidate = *repo;
  } else {
    platform::ProcessSpec spec;
    spec.argv = {"git", "config", "--get", "remote.origin.url"};
    auto git = platform::run_process(spec);
    if (!git) return CiError{kNoRepository, git.error().message};
    // Without an origin git prints nothing and fails; the empty output is
    // refused below like any other unusable remote.
    auto found = candidate_from_remote(trimmed_text(git->out), service_host);
    if (!found) return CiError{kNoRepository, {}};
    candidate = std::move(*found);
  }
  if (!is_repo_slug(candidate)) return CiError{kBadSlug, {}};
  return candidate;
}

}  // namespace vask::context
