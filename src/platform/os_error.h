#pragma once

#include <string>

namespace vask::platform {

// The operating system's text for an error code, in the form
// "{message} (os error {code})".
std::string os_error_text(int code);

// The same for the calling thread's last error (errno here).
std::string last_os_error_text();
int last_os_error();

}  // namespace vask::platform
