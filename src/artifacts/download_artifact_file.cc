/*
 * Fetches one artifact into a temporary file and gives it the target's name only after the whole
 * body has arrived at the announced size. The URL is checked first, then the target, then the
 * staged file is made, and only after that is the request sent, so a refusal up to there costs no
 * traffic. The body runs through copy_body, whose callback feeds both the digest and the progress
 * line.
 */
#include "artifacts/download_artifact_file.h"

#include "artifacts/body_copy.h"
#include "artifacts/sha256.h"
#include "artifacts/staged_file.h"
#include "platform/fs.h"
#include "url/url.h"

namespace vask::artifacts {
namespace {

const char kForeign[] = "成果物の取得先がCI APIと一致しません。認証情報は送信していません";
const char kBadUrl[] = "成果物のURLが不正です";
const char kTooLong[] = "成果物のサイズが応答と一致しません";
constexpr std::size_t kChunk = 65536;

// Digits with an optional leading "+", any number of leading zeros, a value
// from 1 to 2^64-1.
bool is_positive_u64(std::string_view text) {
  // Takes off one sign only: "++2" then fails on its second "+", and a lone "+" leaves nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  while (!text.empty() && text.front() == '0') text.remove_prefix(1);
  // A text of zeros alone, such as "000", is used up here and refused.
  if (text.empty()) return false;
  constexpr std::string_view kMax = "18446744073709551615";
  // At equal length, text order is numeric order, so 2^64 ("...616") is refused without a
  // conversion that could overflow.
  return text.size() < kMax.size() || (text.size() == kMax.size() && text <= kMax);
}

// The URL as parsed, once it is known to be the API's own download endpoint:
// the token is only ever sent there.
Result<url::Url> checked_download_url(const url::Url& base, std::string_view text) {
  auto url = url::parse_url(text);
  if (!url) return url.error();
  if (!url->same_origin(base) || !url->username.empty() || !url->password.empty() || url->query ||
      url->fragment || url->opaque_path) {
    return CiError{kForeign, {}};
  }
  // Compared with the parsed path, where dot segments are already resolved, so
  // "download/../../other" cannot match.
  const std::string prefix = base.path + "download/";
  if (url->path.compare(0, prefix.size(), prefix) != 0) return CiError{kForeign, {}};

  std::string_view rest(url->path);
  rest.remove_prefix(prefix.size());
  int segments = 0;
  for (;;) {
    const auto slash = rest.find('/');
    // Counted before the check, so a fourth segment fails even when it is a number or, as after
    // "1/2/3/", empty.
    if (++segments > 3 || !is_positive_u64(rest.substr(0, slash))) return CiError{kBadUrl, {}};
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (segments != 3) return CiError{kBadUrl, {}};
  return url;
}

std::string status_failure(long status) {
  return "成果物の取得に失敗しました (HTTP " + std::to_string(status) + ")";
}

std::string incomplete(std::uint64_t received, std::uint64_t expected) {
  return "成果物の転送が完了していません (" + std::to_string(received) + "/" + std::to_string(expected) +
         " bytes)";
}

}  // namespace

Result<DownloadedFile> download_artifact_file(api::CiClient& client, std::string_view url_text,
                                              const std::string& target, std::uint64_t size, bool clobber,
                                              text::ProgressLine* progress) {
  auto url = checked_download_url(client.api_base(), url_text);
  if (!url) return url.error();

  // Spares the request; place() is given `clobber` as well, since a file can appear while the body
  // is arriving.
  if (!clobber && platform::path_exists(target)) {
    return CiError{"既存ファイルを上書きしません: " + target + " (--clobber で明示できます)", {}};
  }
  auto staged = StagedFile::create_in(platform::containing_directory(target));
  if (!staged) return staged.error();

  // From here on every early return destroys `staged`, which removes the
  // temporary file.
  auto response = client.get_stream(url->href());
  if (!response) return response.error();
  if (!response->succeeded()) return CiError{status_failure(response->status), {}};

  Sha256 digest;
  auto copied = copy_body(*response->body, *staged, kChunk, size, [&](std::string_view chunk, std::uint64_t total) {
    digest.update(chunk);
    if (progress != nullptr) progress->update(total);
  });
  if (!copied) return copied.error();
  if (copied->longer_than_limit) return CiError{kTooLong, {}};
  // A longer body has already been refused, so this means a short one: 3 bytes of 4 reports "3/4
  // bytes".
  if (copied->bytes != size) return CiError{incomplete(copied->bytes, size), {}};

  auto synced = staged->sync();
  if (!synced) return synced.error();
  auto placed = staged->place(target, clobber);
  if (!placed) return placed.error();
  return DownloadedFile{target, size, digest.hex_digest()};
}

}  // namespace vask::artifacts
