#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/ci_client.h"
#include "base/ci_error.h"
#include "text/progress_line.h"

namespace vask::artifacts {

// One stored artifact file.
struct DownloadedFile {
  std::string path;  // the target path
  std::uint64_t size_bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal characters
};

// Fetches one artifact file from `url` into `target` through a staged file.
// The URL must be the CI API's own download endpoint (same origin as the API
// base, no user information, query or fragment, a path of the base's
// "download/" and three positive numbers); otherwise nothing is requested and
// nothing is written. Without `clobber` an existing target is refused before
// the request. The target's directory must exist already: it is not created
// here (resolve_artifact_target makes it, checked level by level). The body
// must be exactly `size` bytes; its SHA-256 digest is computed as it streams
// to disk. On failure no temporary file remains.
// `progress`, when given and started by the caller, follows the body.
Result<DownloadedFile> download_artifact_file(api::CiClient& client, std::string_view url,
                                              const std::string& target, std::uint64_t size, bool clobber,
                                              text::ProgressLine* progress = nullptr);

}  // namespace vask::artifacts
