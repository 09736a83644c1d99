/*
 * Runs a child program, feeding its standard input while collecting its output and errors,
 * optionally under a time limit. run_process opens three pipes, spawn forks and learns through a
 * fourth whether exec worked, and a poll loop then moves the data until the three streams are
 * closed or the deadline passes. The child is reaped last, which fills in its exit status or
 * signal.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/os_error.h"
#include "platform/process.h"

extern char** environ;

namespace vask::platform {
namespace {

// Owns both ends of a pipe; -1 marks a closed end, so closing twice is harmless and early returns
// leak nothing.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() { close_both(); }
  bool open() {
    int fds[2];
    // Close-on-exec keeps the child from inheriting stray ends: if it held the write end of its
    // own input, it would never see end of input. The copies dup2 makes on 0, 1 and 2 lose the
    // flag and survive exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    return true;
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  void close_both() {
    close_read();
    close_write();
  }
};

// Inherited entries named in env_unset or env_set are dropped before the new values are appended,
// so a name in both lists ends up set.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : spec.env_unset) drop = drop || u == name;
    for (const auto& s : spec.env_set) drop = drop || s.first == name;
    if (!drop) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : spec.env_set) env.push_back(name + "=" + value);
  return env;
}

// Everything the child needs is prepared before fork, so the child only makes
// async-signal-safe calls.
[[noreturn]] void exec_child(const ProcessSpec& spec, char* const* argv, char* const* envp,
                             int stdin_fd, int out_fd, int err_fd, int report_fd) {
  if (dup2(stdin_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
    int e = errno;
    (void)!write(report_fd, &e, sizeof e);
    _exit(127);
  }
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) {
    int e = errno;
    (void)!write(report_fd, &e, sizeof e);
    _exit(127);
  }
  // Signals ignored by us must not stay ignored in the child.
  signal(SIGPIPE, SIG_DFL);
  // Returns only on failure; errno then goes to the parent through the report pipe.
  execvpe(argv[0], argv, envp);
  int e = errno;
  (void)!write(report_fd, &e, sizeof e);
  _exit(127);
}

// Forks and execs the program with the given descriptors as its standard
// streams; returns its pid once exec has succeeded.
Result<pid_t> spawn(const ProcessSpec& spec, int stdin_fd, int out_fd, int err_fd) {
  if (spec.argv.empty()) return CiError{os_error_text(EINVAL), "empty argument list"};

  std::vector<std::string> env = child_environment(spec);
  std::vector<char*> argv;
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers refer to strings in `env`, which must stay unchanged until the fork.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Pipe report;
  if (!report.open()) return CiError{last_os_error_text(), "pipe"};
  const pid_t pid = fork();
  if (pid < 0) return CiError{last_os_error_text(), "fork"};
  if (pid == 0) {
    exec_child(spec, argv.data(), envp.data(), stdin_fd, out_fd, err_fd, report.write_end);
  }
  // While the parent kept this end open, the read below would never reach end of file after a
  // successful exec.
  report.close_write();

  int exec_errno = 0;
  ssize_t got;
  do {
    got = read(report.read_end, &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  // A whole int means the child failed before or at exec, so it is reaped here; a successful exec
  // closes the pipe and read gives 0.
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return CiError{os_error_text(exec_errno), "exec " + spec.argv[0]};
  }
  return pid;
}

// A child that exits with 3 gives exit_status 3 and signal 0; one ended by SIGKILL gives -1 and 9.
int wait_for(pid_t pid, ProcessResult* result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int exit_status = -1;
  if (WIFEXITED(status)) exit_status = WEXITSTATUS(status);
  if (result != nullptr) {
    result->exit_status = exit_status;
    result->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return exit_status;
}

// Clamped to 0..60000, since a negative timeout would make poll wait forever. With 90 s left it
// gives 60000, and the caller's loop simply polls again.
int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 60'000)));
}

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& spec) {
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) {
    return CiError{last_os_error_text(), "pipe"};
  }
  if (!spec.stdin_data) in.close_write();  // the child sees end of input at once

  auto spawned = spawn(spec, in.read_end, out.write_end, err.write_end);
  if (!spawned) return spawned.error();
  const pid_t pid = *spawned;
  // The child's ends must be closed here, or the reads below would not see end of file when it
  // exits.
  in.close_read();
  out.close_write();
  err.close_write();

  ProcessResult result;
  std::size_t written = 0;
  // A blocking write of a large input could stall while the child itself waits for its output to
  // be read.
  if (in.write_end >= 0) fcntl(in.write_end, F_SETFL, O_NONBLOCK);
  if (in.write_end >= 0 && spec.stdin_data->empty()) in.close_write();
  // A timeout of zero or less means no limit, and poll then waits indefinitely.
  const bool limited = spec.timeout.count() > 0;
  const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0 || in.write_end >= 0) {
    if (limited && std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    // Pointers to the Pipe fields, so that setting one to -1 after a close also removes it from
    // the next round.
    int* owners[3];
    short wanted[3];
    auto add = [&](int& fd, short events) {
      if (fd < 0) return;
      fds[n] = {fd, events, 0};
      owners[n] = &fd;
      wanted[n] = events;
      ++n;
    };
    add(out.read_end, POLLIN);
    add(err.read_end, POLLIN);
    add(in.write_end, POLLOUT);
    if (poll(fds, n, limited ? milliseconds_until(deadline) : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Hang-ups and errors count too: the read or write below then reports the end or the
      // failure.
      if (fds[i].revents == 0) continue;
      int& fd = *owners[i];
      if (wanted[i] == POLLOUT) {
        const std::string& data = *spec.stdin_data;
        ssize_t w = write(fd, data.data() + written, data.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Input ends when all is written or the child stops reading. If 65536 of 100000 bytes are
        // accepted, the remaining 34464 wait for the next round.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == data.size()) {
          ::close(fd);
          fd = -1;
        }
      } else {
        ssize_t r = read(fd, buffer, sizeof buffer);
        if (r > 0) {
          (&fd == &out.read_end ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          ::close(fd);
          fd = -1;
        }
      }
    }
  }

  // Closed before waiting, so a child still writing after an early break cannot block on a full
  // pipe.
  in.close_both();
  out.close_both();
  err.close_both();
  wait_for(pid, &result);
  return result;
}

}  // namespace vask::platform
