// Artifact names and paths from the service: the text check accepts only
// relative paths with no "..", no rooted start, no ":" or backslash and no
// control character, and returns them unchanged; target resolution, run in a
// real output directory holding a link that leads outside and one that stays
// inside, only ever returns a target inside the output directory (also after
// links are resolved), creates nothing outside it, and every refusal carries
// one of the fixed texts or the OS text. Input: a flag byte (one artifact
// named or not), then the name, a NUL, the path.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "artifacts/artifact_path.h"
#include "fuzz_support.h"
#include "platform/fs.h"

using vask::fuzz::require;
namespace fs = std::filesystem;

namespace {

const char kBadName[] = "成果物のファイル名が不正です";
const char kOutside[] = "成果物のパスが出力先の外を指しています";
const char kReserved[] = "成果物に予約済みのファイル名が含まれています";
const char kNameWithDirectory[] = "成果物名にディレクトリが含まれています";
const char kEscapes[] = "出力先の外への書き込みを拒否しました";

struct Place {
  fs::path root;     // holds both
  fs::path out;      // the canonical output directory
  fs::path outside;  // where the escaping link leads
};

const Place& place() {
  static const Place p = [] {
    char pattern[] = "/tmp/vask-fuzz-XXXXXX";
    const fs::path root = fs::canonical(mkdtemp(pattern));
    Place made{root, root / "out", root / "outside"};
    fs::create_directories(made.out);
    fs::create_directories(made.outside);
    return made;
  }();
  return p;
}

void reset_output_dir(const Place& p) {
  fs::remove_all(p.out);
  fs::create_directories(p.out / "inner");
  fs::create_directory_symlink(p.outside, p.out / "escape");
  fs::create_directory_symlink(p.out / "inner", p.out / "alias");
  fs::create_directory_symlink("../outside", p.out / "up");
}

bool inside(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

bool is_os_text(const std::string& m) {
  return m.size() > 12 && m.back() == ')' && m.find(" (os error ") != std::string::npos;
}

void check_text_rules(std::string_view text) {
  auto checked = vask::artifacts::validate_artifact_path(text);
  if (!checked) {
    const std::string& m = checked.error().message;
    require(m == kBadName || m == kOutside || m == kReserved, "a refused text carries one of the fixed texts");
    return;
  }
  require(*checked == text, "an accepted text is returned unchanged");
  require(!text.empty() && text[0] != '/', "an accepted text is relative");
  require(text.find(':') == std::string_view::npos && text.find('\\') == std::string_view::npos,
          "an accepted text has no ':' or backslash");
  require(vask::fuzz::find_control_char(text) == std::string_view::npos && text.find('\n') == std::string_view::npos,
          "an accepted text has no control character");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('/', start);
    const std::string_view segment = text.substr(start, end == std::string_view::npos ? end : end - start);
    require(segment != "..", "an accepted text has no '..' segment");
    require(start != 0 || segment != ".", "an accepted text does not start with '.'");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static unsigned runs = 0;
  const Place& p = place();
  if (runs++ % 256 == 0) reset_output_dir(p);

  const bool one_artifact = data[0] & 1;
  std::string_view rest = vask::fuzz::as_text(data + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view name = rest.substr(0, cut);
  const std::string_view path = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  check_text_rules(name);
  check_text_rules(path);

  const std::string out = p.out.string();
  auto target = vask::artifacts::resolve_artifact_target(out, name, path, one_artifact);
  require(fs::is_empty(p.outside), "nothing is ever created outside the output directory");
  if (!target) {
    const std::string& m = target.error().message;
    require(m == kBadName || m == kOutside || m == kReserved || m == kNameWithDirectory || m == kEscapes ||
                is_os_text(m),
            "a refused target carries one of the fixed texts or the OS text");
    return 0;
  }
  require(inside(*target, out), "an accepted target lies inside the output directory");
  const std::string directory = vask::platform::directory_part(*target);
  auto resolved = vask::platform::canonical_path(directory);
  require(resolved.ok(), "an accepted target's directory exists");
  require(*resolved == out || inside(*resolved, out),
          "an accepted target's directory lies inside the output directory after links are resolved");
  return 0;
}
