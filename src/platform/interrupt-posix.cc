#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/interrupt.h"

namespace vask::platform {
namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler may only read what it finds complete: the path is written
// while `armed` is false and published by setting it.
char g_path[PATH_MAX];
std::atomic<bool> g_armed{false};

// Bit 0: a hold is in force. The bits from 8 up: the first signal received,
// 0 until one arrives. One word, so that a handler on another thread and the
// end of a hold agree on which of them ends the process.
constexpr unsigned kHeld = 1;
constexpr unsigned kSignalShift = 8;
std::atomic<unsigned> g_state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "touched from a signal handler");

// Only the thread that runs the command holds interrupts, so a plain count
// tells the outermost hold from nested ones.
int g_hold_depth = 0;

[[noreturn]] void remove_and_exit(int signal_number) {
  if (g_armed.load(std::memory_order_acquire)) unlink(g_path);
  _exit(128 + signal_number);
}

int recorded_signal(unsigned state) { return static_cast<int>(state >> kSignalShift); }

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kHandled) sigaddset(&set, signal_number);
  return set;
}

extern "C" void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  unsigned seen = g_state.load(std::memory_order_acquire);
  // Only the first signal is recorded: it decides the exit status.
  while (recorded_signal(seen) == 0 &&
         !g_state.compare_exchange_weak(seen, seen | (static_cast<unsigned>(signal_number) << kSignalShift),
                                        std::memory_order_acq_rel)) {
  }
  if ((seen & kHeld) != 0) {
    // The command's thread is between a step and its registration (this
    // handler runs on another thread, where the signal is not blocked);
    // the end of the hold ends the process.
    errno = saved_errno;
    return;
  }
  remove_and_exit(recorded_signal(seen) != 0 ? recorded_signal(seen) : signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // Block the others while one is handled, so cleanup runs once. A handler
  // that returns (see on_interrupt) lets interrupted system calls go on.
  action.sa_mask = handled_set();
  action.sa_flags = SA_RESTART;
  for (int signal_number : kHandled) sigaction(signal_number, &action, nullptr);
}

void set_interrupt_cleanup_path(const char* path) {
  g_armed.store(false, std::memory_order_release);
  const std::size_t length = std::strlen(path);
  if (length >= sizeof g_path) return;
  std::memcpy(g_path, path, length + 1);
  g_armed.store(true, std::memory_order_release);
}

void clear_interrupt_cleanup_path() { g_armed.store(false, std::memory_order_release); }

InterruptsHeld::InterruptsHeld() {
  if (g_hold_depth++ > 0) return;
  outermost_ = true;
  // Blocked here, a signal for this thread (or for the process, when no
  // other thread takes it) waits until the hold ends.
  const sigset_t handled = handled_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &handled, &before);
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    if (sigismember(&before, kHandled[i]) == 1) blocked_before_ |= 1u << i;
  }
  // A handler on another thread that saw no hold is ending the process
  // already: the step must not start, or what it creates would stay.
  const unsigned state = g_state.fetch_or(kHeld, std::memory_order_acq_rel);
  if (recorded_signal(state) != 0) remove_and_exit(recorded_signal(state));
}

InterruptsHeld::~InterruptsHeld() {
  --g_hold_depth;
  if (!outermost_) return;
  // A signal that another thread's handler recorded during the hold ends
  // the process now, the step and its registration both done; the exit is
  // the interrupt's own, only deferred.
  const unsigned state = g_state.fetch_and(~kHeld, std::memory_order_acq_rel);
  if (recorded_signal(state) != 0) remove_and_exit(recorded_signal(state));
  sigset_t release;
  sigemptyset(&release);
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    if ((blocked_before_ & (1u << i)) == 0) sigaddset(&release, kHandled[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace vask::platform
