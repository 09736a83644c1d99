#pragma once

#include <string>
#include <vector>

// The process arguments, argv[0] included, as the program's byte strings.
// On Windows they come from the wide command line as WTF-8 (base/utf16.h),
// so a text argument is UTF-8 exactly when it was valid UTF-16, and a path
// argument keeps every code unit it had.
namespace vask::platform {

std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace vask::platform
