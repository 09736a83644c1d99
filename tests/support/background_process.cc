/*
 * Spawns a child process with pipes on its standard input and output, feeds it any input data, and
 * hands back an object that owns the process id and the read end of the output. read_line takes
 * lines from a buffer that is kept between calls, while signal_and_wait ends the child and
 * collects its status. A pid_ of -1 marks a child already waited for and an out_fd_ of -1 an
 * output that has ended, so neither number is used again after that.
 */
#include "support/background_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/os_error.h"

extern char** environ;

namespace vask::testing {
namespace {

// WEXITSTATUS means something only after a normal exit, so every other outcome maps to -1. An
// interrupted waitpid is repeated, or the child would stay unreaped.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PosixBackgroundProcess final : public BackgroundProcess {
 public:
  PosixBackgroundProcess(pid_t pid, int out_fd) : pid_(pid), out_fd_(out_fd) {}
  ~PosixBackgroundProcess() override {
    // After signal_and_wait the number may belong to another process, so only a child not yet
    // waited for is killed.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_for(pid_);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }

  Result<std::string> read_line(std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // One read can bring several lines, so the buffer is searched before the pipe is polled.
      // After reading "a\nb\n" the first call returns "a\n" and the next returns "b\n" without
      // waiting, even if the output has ended since.
      const auto newline = buffered_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffered_.substr(0, newline + 1);
        buffered_.erase(0, newline + 1);
        return line;
      }
      if (out_fd_ < 0) return CiError{platform::os_error_text(EPIPE), "the output ended"};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return CiError{platform::os_error_text(ETIMEDOUT), "no line within the time limit"};
      pollfd fd{out_fd_, POLLIN, 0};
      // Each wait is capped at 60000 ms so the count fits poll's int. With a limit of 90 s, poll
      // returns 0 after the first 60 s and the loop goes round for the remaining 30.
      const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready < 0 && errno != EINTR) return CiError{platform::last_os_error_text(), "poll"};
      if (ready <= 0) continue;
      char buffer[4096];
      const ssize_t r = read(out_fd_, buffer, sizeof buffer);
      if (r > 0) {
        buffered_.append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(out_fd_);
        out_fd_ = -1;
      }
    }
  }

  int stop() override { return signal_and_wait(SIGTERM); }

  int signal_and_wait(int signal_number) override {
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    const int status = wait_for(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
  int out_fd_;
  std::string buffered_;
};

}  // namespace

Result<std::unique_ptr<BackgroundProcess>> start_process(const platform::ProcessSpec& spec) {
  if (spec.argv.empty()) return CiError{platform::os_error_text(EINVAL), "empty argument list"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Cuts at the first "=", so "A=1=2" has the name "A".
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited entries that env_set replaces are left out too, so the new value does not stand
    // beside the old one under the same name.
    const bool dropped = std::ranges::find(spec.env_unset, name) != spec.env_unset.end() ||
                         std::ranges::any_of(spec.env_set, [&](const auto& s) { return s.first == name; });
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [name, value] : spec.env_set) env.push_back(name + "=" + value);
  // These arrays only point into spec.argv and env, so neither may change before the spawn.
  std::vector<char*> argv, envp;
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2], out[2];
  // With O_CLOEXEC the child keeps only the copies made by dup2. If it inherited in[1], it would
  // hold its own input open and never read the end of it.
  if (pipe2(in, O_CLOEXEC) != 0) return CiError{platform::last_os_error_text(), "pipe"};
  if (pipe2(out, O_CLOEXEC) != 0) {
    const CiError failure{platform::last_os_error_text(), "pipe"};
    ::close(in[0]);
    ::close(in[1]);
    return failure;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  // The parent closes its own out[1] after the spawn; while it stayed open, read_line could not
  // see the output end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  // Signals the test ignores (a closed pipe) must not stay ignored in the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, so the failure text is made
  // from `spawned`.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return CiError{platform::os_error_text(spawned), "spawn " + spec.argv[0]};
  }
  if (spec.stdin_data) {
    const std::string& data = *spec.stdin_data;
    // A pipe may take only part of the data, so writing resumes at `written`.
    for (std::size_t written = 0; written < data.size();) {
      const ssize_t w = write(in[1], data.data() + written, data.size() - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      written += static_cast<std::size_t>(w);
    }
  }
  ::close(in[1]);
  return std::unique_ptr<BackgroundProcess>(std::make_unique<PosixBackgroundProcess>(pid, out[0]));
}

}  // namespace vask::testing
