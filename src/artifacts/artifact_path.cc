#include "artifacts/artifact_path.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf8.h"
#include "platform/fs.h"
#include "text/strip_control_chars.h"

namespace vask::artifacts {
namespace {

const char kBadName[] = "成果物のファイル名が不正です";
const char kOutside[] = "成果物のパスが出力先の外を指しています";
const char kReserved[] = "成果物に予約済みのファイル名が含まれています";
const char kNameHasDirectory[] = "成果物名にディレクトリが含まれています";
const char kEscapes[] = "出力先の外への書き込みを拒否しました";

// Windows device names; a file whose stem is one of them opens the device.
constexpr std::array<std::string_view, 22> kReservedStems = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> segments;
  for (;;) {
    const auto slash = text.find('/');
    segments.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    text.remove_prefix(slash + 1);
  }
}

std::vector<std::string_view> non_empty_segments(std::string_view text) {
  auto segments = split(text);
  std::erase_if(segments, [](std::string_view s) { return s.empty(); });
  return segments;
}

// C0 controls, DEL and the C1 controls (U+0080-U+009F, "\xC2\x80"-"\xC2\x9F"
// in UTF-8; texts from the service are valid UTF-8).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Char c = base::decode_utf8(text, i);
    if (c.valid && text::is_control_char(c.code_point)) return true;
    i += c.length;
  }
  return false;
}

bool is_reserved(std::string_view segment) {
  if (segment.back() == ' ' || segment.back() == '.') return true;
  const std::string_view stem = segment.substr(0, segment.find('.'));
  return std::any_of(kReservedStems.begin(), kReservedStems.end(),
                     [&](std::string_view reserved) { return base::ascii_iequals(stem, reserved); });
}

// Whole-segment prefix: "/out" contains "/out" and "/out/x", not "/out2".
bool is_within(std::string_view path, std::string_view dir) {
  if (path.substr(0, dir.size()) != dir) return false;
  if (path.size() == dir.size()) return true;
  return dir.back() == platform::path_separator() || path[dir.size()] == platform::path_separator();
}

}  // namespace

Result<std::string> validate_artifact_path(std::string_view text) {
  if (text.empty()) return CiError{kBadName, {}};
  if (text.find_first_of(":\\") != std::string_view::npos) return CiError{kBadName, {}};
  if (has_control_character(text)) return CiError{kBadName, {}};

  const auto segments = split(text);
  if (segments.front().empty() || segments.front() == ".") return CiError{kOutside, {}};
  if (std::find(segments.begin(), segments.end(), "..") != segments.end()) return CiError{kOutside, {}};

  for (auto segment : segments) {
    if (!segment.empty() && is_reserved(segment)) return CiError{kReserved, {}};
  }
  return std::string(text);
}

Result<std::string> prepare_output_dir(const std::string& dir) {
  auto made = platform::create_directories(dir);
  if (!made) return made.error();
  return platform::canonical_path(dir);
}

Result<std::string> resolve_artifact_target(const std::string& output_dir, std::string_view name,
                                            std::string_view path, bool one_artifact) {
  auto valid_path = validate_artifact_path(path);
  if (!valid_path) return valid_path.error();
  auto valid_name = validate_artifact_path(name);
  if (!valid_name) return valid_name.error();
  const auto name_segments = non_empty_segments(name);
  if (name_segments.size() != 1) return CiError{kNameHasDirectory, {}};

  std::vector<std::string_view> segments;
  if (!one_artifact) segments.push_back(name_segments.front());
  for (auto segment : non_empty_segments(path)) segments.push_back(segment);

  std::string target = output_dir;
  for (auto segment : segments) target = platform::join_path(target, segment);

  // The target's directory is made one level at a time, and each level is
  // resolved and checked before the next is created inside it: a link in the
  // output directory that leads elsewhere is refused before anything, even an
  // empty directory, is made on its far side.
  std::string directory = output_dir;
  for (std::size_t level = 0; level < segments.size(); ++level) {
    if (level > 0) directory = platform::join_path(directory, segments[level - 1]);
    auto made = platform::create_directories(directory);
    if (!made) return made.error();
    auto canonical = platform::canonical_path(directory);
    if (!canonical) return canonical.error();
    if (!is_within(*canonical, output_dir)) return CiError{kEscapes, {}};
    directory = std::move(canonical).value();
  }
  return target;
}

}  // namespace vask::artifacts
