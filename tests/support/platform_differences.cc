/*
 * Doubles the backslashes of a path in place.
 */
#include "support/platform_differences.h"

namespace vask::testing {

std::string escaped_path(std::string path) {
  // Steps over both backslashes, or the loop would never end.
  for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) path.insert(at, 1, '\\');
  return path;
}

}  // namespace vask::testing
