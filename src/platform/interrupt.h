#pragma once

namespace vask::platform {

// Makes SIGINT, SIGTERM and SIGHUP (Ctrl+C, a kill, a closed terminal) first
// remove the temporary file being written, if any, and then end the process
// with status 128 plus the signal number. Called once by the entry.
void install_interrupt_cleanup();

// Names the temporary file an interrupt must remove; `path` is copied.
// Paths longer than the platform allows are not registered.
void set_interrupt_cleanup_path(const char* path);

// Nothing is to be removed any more (the file was placed or discarded).
void clear_interrupt_cleanup_path();

}  // namespace vask::platform
