#pragma once

#include <string>

#include "base/ci_error.h"

namespace vask::platform {

// Removes the variable `name` from this process's environment, so that a
// library that reads it later finds nothing. Not to be called while another
// thread may read the environment. Fails with the operating system's text
// when `name` cannot name a variable (empty, or holding "=").
Result<void> remove_environment_variable(const std::string& name);

}  // namespace vask::platform
