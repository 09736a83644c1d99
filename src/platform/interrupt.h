#pragma once

namespace vask::platform {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl+C, a kill, a closed
// terminal, Ctrl+\) first remove the temporary file being written, if any,
// and then end the process with status 128 plus the signal number. Called
// once by the entry.
void install_interrupt_cleanup();

// Names the temporary file an interrupt must remove; `path` is copied.
// Paths longer than the platform allows are not registered.
void set_interrupt_cleanup_path(const char* path);

// Nothing is to be removed any more (the file was placed or discarded).
void clear_interrupt_cleanup_path();

// Holds the interrupts above back while it lives, so that a step on the disk
// and its registration for clean-up happen both or neither: creating a
// temporary file and naming it, or forgetting its name and renaming it into
// place. An interrupt that arrives meanwhile, on any thread, takes effect
// when the outermost hold ends. Used only on the thread that runs the
// command, for steps that take no longer than a few system calls.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  // Which of the handled signals this thread had blocked already, one bit
  // each, so that the end of the hold unblocks only the others.
  unsigned blocked_before_ = 0;
  bool outermost_ = false;
};

}  // namespace vask::platform
