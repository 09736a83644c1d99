#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/interrupt.h"

namespace vask::platform {
namespace {

// The handler may only read what it finds complete: the path is written
// while `armed` is false and published by setting it.
char g_path[PATH_MAX];
std::atomic<bool> g_armed{false};

extern "C" void on_interrupt(int signal_number) {
  if (g_armed.load(std::memory_order_acquire)) unlink(g_path);
  _exit(128 + signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Block the other two while one is handled, so cleanup runs once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void set_interrupt_cleanup_path(const char* path) {
  g_armed.store(false, std::memory_order_release);
  const std::size_t length = std::strlen(path);
  if (length >= sizeof g_path) return;
  std::memcpy(g_path, path, length + 1);
  g_armed.store(true, std::memory_order_release);
}

void clear_interrupt_cleanup_path() { g_armed.store(false, std::memory_order_release); }

}  // namespace vask::platform
