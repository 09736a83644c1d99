#pragma once

// A window on the file attributes the Windows file layer sets, for its
// tests: wine keeps no FILE_ATTRIBUTE_TEMPORARY on disk (a new file reads
// back as FILE_ATTRIBUTE_ARCHIVE), so the attribute's life cycle can be
// watched only at the calls that set it.

#include <functional>
#include <string>

namespace vask::platform::win32 {

// Told the path (as the caller named it) and the attributes each time a
// file is created with, or given, attributes: the staged file's creation,
// the clearing before it is placed, and the marking again after a rename
// that failed.
using AttributeWatcher = std::function<void(const std::string& path, unsigned long attributes)>;

// Installs `watcher` (an empty one watches nothing) and returns the one
// before. Not for use while another thread uses the file layer.
AttributeWatcher watch_file_attributes(AttributeWatcher watcher);

}  // namespace vask::platform::win32
