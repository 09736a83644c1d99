#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vask::testing {

// Whole contents of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Every entry below `dir`, relative with "/" between its parts, directories
// (not links to them) with a final "/", sorted: what a test expects to find
// on disk, in one comparison.
std::vector<std::string> tree(const std::filesystem::path& dir);

}  // namespace vask::testing
