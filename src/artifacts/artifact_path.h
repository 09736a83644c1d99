#pragma once

#include <string>
#include <string_view>

#include "base/ci_error.h"

namespace vask::artifacts {

// Checks an artifact name or path from the service against the file-name
// rules of Windows (applied on every platform) and returns it unchanged when
// it is a safe relative path with "/" as the only separator. Fails with
// "成果物のファイル名が不正です" (empty, ":", backslash, control character),
// "成果物のパスが出力先の外を指しています" (rooted, leading "." segment, ".."
// segment) or "成果物に予約済みのファイル名が含まれています" (a segment ending in
// a space or ".", or a reserved device name), checked in that order over the
// whole text.
Result<std::string> validate_artifact_path(std::string_view text);

// Creates the output directory with its ancestors and returns its canonical
// form. Fails with the OS text.
Result<std::string> prepare_output_dir(const std::string& dir);

// Validates `path`, then `name` (which must be a single segment), forms the
// target under `output_dir` (the canonical output directory) as
// name/path, or path alone when `one_artifact`, creates the target's
// directory and returns the target path. A target whose directory resolves
// outside `output_dir` (through a symbolic link) fails with
// "出力先の外への書き込みを拒否しました"; no directory is created through such
// a link.
Result<std::string> resolve_artifact_target(const std::string& output_dir, std::string_view name,
                                            std::string_view path, bool one_artifact);

}  // namespace vask::artifacts
