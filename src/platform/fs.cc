/*
 * Builds on directory_part, replacing its empty result with "." for bare names.
 */
#include "platform/fs.h"

namespace vask::platform {

std::string containing_directory(std::string_view path) {
  std::string dir = directory_part(path);
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace vask::platform
