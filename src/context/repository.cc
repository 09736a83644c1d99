#include "context/repository.h"

#include <utility>

#include "platform/process.h"
#include "platform/url.h"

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
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (; need > 0; --need, ++j) {
      if (j >= s.size()) break;
      const auto n = static_cast<unsigned char>(s[j]);
      if (n < lower || n > upper) break;
      cp = (cp << 6) | (n & 0x3F);
      lower = 0x80;
      upper = 0xBF;
    }
    out.push_back(need == 0 ? cp : U'\uFFFD');
    i = j;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trimmed_text(std::string_view output) {
  std::u32string text = decode_utf8(output);
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return encode_utf8(std::u32string_view(text).substr(begin, end - begin));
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
  auto url = platform::parse_url(remote);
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
  return resolve_repository(repo, service_host, std::string());
}

Result<std::string> resolve_repository(const std::optional<std::string>& repo,
                                       std::string_view service_host,
                                       const std::string& working_dir) {
  std::string candidate;
  if (repo) {
    candidate = *repo;
  } else {
    platform::ProcessSpec spec;
    spec.argv = {"git", "config", "--get", "remote.origin.url"};
    spec.cwd = working_dir;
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
