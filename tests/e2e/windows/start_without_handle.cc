// A Windows parent that starts a program with one standard handle missing:
//
//   start_without_handle.exe N PROGRAM [ARGUMENTS...]
//
// runs PROGRAM (a Windows path) with no standard input (N = 0), output (1)
// or error (2), the other two being this process's own, waits for it and
// exits with its exit status. The end-to-end tests under wine start the
// tool through it: a Linux descriptor closed before `wine` starts is taken
// by wine's own start-up, so only a Windows parent can show the tool a
// handle that is not there.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// One argument as the C runtime's splitting of a command line reads it back.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quotation mark are doubled, and the mark escaped.
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  return q + L"\"";
}

// An inheritable copy of one of this process's standard handles, or none.
HANDLE inheritable(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3 || argv[1][1] != L'\0' || argv[1][0] < L'0' || argv[1][0] > L'2') {
    std::fputs("usage: start_without_handle.exe 0|1|2 PROGRAM [ARGUMENTS...]\n", stderr);
    return 125;
  }
  const int missing = argv[1][0] - L'0';
  std::wstring command_line;
  for (int i = 2; i < argc; ++i) command_line += (i > 2 ? L" " : L"") + quoted(argv[i]);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = missing == 0 ? nullptr : inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = missing == 1 ? nullptr : inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = missing == 2 ? nullptr : inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
