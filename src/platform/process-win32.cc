#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <utility>

#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/win32_support.h"

namespace vask::platform {
namespace {

using win32::narrow;
using win32::widen;

CiError failure(DWORD code, std::string cause) { return CiError{os_error_text(static_cast<int>(code)), std::move(cause)}; }

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(Handle&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h = std::exchange(other.h, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
  HANDLE release() { return std::exchange(h, nullptr); }
};

// A pipe whose `child_end` alone is inheritable.
bool open_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) return false;
  read_end.h = r;
  write_end.h = w;
  SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0);
  return true;
}

bool equal_names(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The name of an environment entry; the hidden "=C:" entries that keep each
// drive's current directory have a name that starts with "=".
std::wstring_view entry_name(std::wstring_view entry) {
  const auto equals = entry.find(L'=', 1);
  return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

// This process's environment with the spec's changes, as the block that
// CreateProcessW takes: sorted by name without regard to case, each entry
// ended by a NUL and the whole by another.
std::wstring environment_block(const ProcessSpec& spec) {
  std::vector<std::wstring> entries;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
    std::wstring_view entry(e);
    const std::wstring_view name = entry_name(entry);
    bool drop = false;
    for (const auto& u : spec.env_unset) drop = drop || equal_names(name, widen(u));
    for (const auto& s : spec.env_set) drop = drop || equal_names(name, widen(s.first));
    if (!drop) entries.emplace_back(entry);
  }
  if (inherited != nullptr) FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : spec.env_set) entries.push_back(widen(name + "=" + value));
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const auto x = entry_name(a), y = entry_name(b);
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// One argument as the C runtime's parser reads it back: quoted when needed,
// with backslashes doubled only where they precede a quotation mark.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring environment_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

std::vector<std::wstring> split_list(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = std::min(list.find(L';', start), list.size());
    std::wstring part = list.substr(start, end - start);
    part.erase(std::remove(part.begin(), part.end(), L'"'), part.end());
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// The program file for argv[0]. A bare name is looked up in the directories
// of PATH only (never the current directory, where a repository could plant
// a program of that name), trying each extension of PATHEXT in order when the
// name has none. Batch files are skipped: cmd.exe would reparse the
// arguments by rules of its own.
std::optional<std::wstring> find_program(const std::string& name) {
  const std::wstring wide = widen(name);
  std::vector<std::wstring> extensions;
  const auto last_part = wide.substr(wide.find_last_of(L"\\/:") + 1);
  if (last_part.find(L'.') != std::wstring::npos) extensions.push_back(L"");
  std::wstring pathext = environment_variable(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE";
  for (auto& e : split_list(pathext)) {
    if (!equal_names(e, L".BAT") && !equal_names(e, L".CMD")) extensions.push_back(e);
  }
  auto try_base = [&](const std::wstring& base) -> std::optional<std::wstring> {
    for (const auto& e : extensions) {
      if (is_file(base + e)) return base + e;
    }
    return std::nullopt;
  };
  if (wide.find_first_of(L"\\/:") != std::wstring::npos) return try_base(wide);
  for (const auto& dir : split_list(environment_variable(L"PATH"))) {
    const bool ends = dir.back() == L'\\' || dir.back() == L'/';
    if (auto found = try_base(dir + (ends ? L"" : L"\\") + wide)) return found;
  }
  return std::nullopt;
}

struct Child {
  Handle process;
  DWORD id = 0;
};

// Starts the program with the given handles as its standard streams; only
// those three handles are inherited.
Result<Child> spawn(const ProcessSpec& spec, HANDLE in, HANDLE out, HANDLE err, DWORD flags) {
  if (spec.argv.empty()) return failure(ERROR_INVALID_PARAMETER, "empty argument list");
  const auto program = find_program(spec.argv[0]);
  if (!program) return failure(ERROR_FILE_NOT_FOUND, "exec " + spec.argv[0]);
  std::wstring command_line;
  for (const auto& a : spec.argv) append_argument(command_line, widen(a));
  std::wstring environment = environment_block(spec);
  const std::wstring cwd = spec.cwd.empty() ? std::wstring() : win32::native_path(spec.cwd);

  HANDLE inherited[3] = {in, out, err};
  DWORD count = 3;
  if (err == out) count = 2;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return failure(GetLastError(), "process attributes");
  }
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                            nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                      environment.data(), cwd.empty() ? nullptr : cwd.c_str(),
                                      &startup.StartupInfo, &info);
  const DWORD code = started ? 0 : GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return failure(code, "exec " + spec.argv[0]);
  CloseHandle(info.hThread);
  Child child;
  child.process.h = info.hProcess;
  child.id = info.dwProcessId;
  return child;
}

// Moves what the pipe holds now into `into` without blocking; false once the
// other end is closed and everything has been read.
bool drain(Handle& pipe, std::string& into) {
  if (pipe.h == nullptr) return false;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe.h, nullptr, 0, nullptr, &available, nullptr)) {
      pipe.reset();
      return false;
    }
    if (available == 0) return true;
    char buffer[65536];
    DWORD got = 0;
    if (!ReadFile(pipe.h, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) {
      pipe.reset();
      return false;
    }
    into.append(buffer, got);
  }
}

int exit_code_of(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& spec) {
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!open_pipe(in_read, in_write, true) || !open_pipe(out_read, out_write, false) ||
      !open_pipe(err_read, err_write, false)) {
    return failure(GetLastError(), "pipe");
  }
  // Without data the child sees the end of its input at once.
  if (!spec.stdin_data) in_write.reset();
  auto spawned = spawn(spec, in_read.h, out_write.h, err_write.h, 0);
  if (!spawned) return spawned.error();
  Child child = std::move(*spawned);
  in_read.reset();
  out_write.reset();
  err_write.reset();

  // The input is written by a thread of its own, so that a child that
  // writes much before it reads cannot stall both sides.
  std::thread writer;
  if (in_write.h != nullptr) {
    writer = std::thread([handle = in_write.release(), &data = *spec.stdin_data] {
      std::size_t written = 0;
      while (written < data.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        if (!WriteFile(handle, data.data() + written, chunk, &n, nullptr)) break;
        written += n;
      }
      CloseHandle(handle);
    });
  }

  ProcessResult result;
  const bool limited = spec.timeout.count() > 0;
  const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
  for (;;) {
    const std::size_t before = result.out.size() + result.err.size();
    const bool out_open = drain(out_read, result.out);
    const bool err_open = drain(err_read, result.err);
    if (!out_open && !err_open) break;
    if (limited && std::chrono::steady_clock::now() >= deadline) {
      TerminateProcess(child.process.h, 1);
      result.timed_out = true;
      break;
    }
    if (result.out.size() + result.err.size() == before) Sleep(1);
  }
  out_read.reset();
  err_read.reset();
  WaitForSingleObject(child.process.h, INFINITE);
  if (writer.joinable()) writer.join();
  result.exit_status = exit_code_of(child.process.h);
  result.signal = 0;
  return result;
}

}  // namespace vask::platform
