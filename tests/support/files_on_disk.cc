/*
 * Reads back what a program left on disk, as one string per file or one list of names per
 * directory.
 */
#include "support/files_on_disk.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vask::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).generic_string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
  }
  // Directory iteration has no specified order, so sorting makes the comparison repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vask::testing
