#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/win32_support.h"

namespace vask::platform {

Result<void> remove_environment_variable(const std::string& name) {
  // The system's block refuses an empty name or one holding "=" (an "=C:"
  // entry is the current directory of a drive, not a variable).
  if (name.empty() || name.find('=') != std::string::npos) {
    return CiError{os_error_text(ERROR_INVALID_PARAMETER), "unsetenv " + name};
  }
  // Both copies go: the process's block, which a child inherits, and the C
  // library's, which getenv reads (curl among others).
  if (!SetEnvironmentVariableW(win32::widen(name).c_str(), nullptr) && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return CiError{last_os_error_text(), "SetEnvironmentVariableW " + name};
  }
  if (_putenv_s(name.c_str(), "") != 0) return CiError{os_error_text(ERROR_INVALID_PARAMETER), "_putenv_s " + name};
  return success();
}

}  // namespace vask::platform
