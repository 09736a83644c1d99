/*
 * Drops a variable through unsetenv, which also succeeds when the name was never set.
 */
#include <stdlib.h>

#include "platform/environment.h"
#include "platform/os_error.h"

namespace vask::platform {

Result<void> remove_environment_variable(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0) return CiError{last_os_error_text(), "unsetenv " + name};
  return success();
}

}  // namespace vask::platform
