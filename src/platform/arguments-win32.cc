#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include "platform/arguments.h"
#include "platform/win32_support.h"

namespace vask::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
  // The narrow argv went through the ANSI code page, which loses what it
  // cannot show; the wide command line is what the user typed.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win32::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace vask::platform
