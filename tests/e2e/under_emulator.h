#pragma once

// The end-to-end tests can run the Linux programs built for another
// processor (arm64) under that processor's user-mode emulator, as they run
// the Windows programs under wine: VASK_E2E_EMULATED_BUILD names that build's
// directory (the one holding vask-ci, vask-ci-e2e and test-certs/) and
// VASK_E2E_EMULATOR the emulator (qemu-aarch64-static), which the tests name
// in every command, so the machine needs no binfmt registration. What
// differs on that side is kept here.

#include <optional>
#include <string>

namespace vask::e2e {

// The other processor's build directory when the tests run under emulation.
const std::optional<std::string>& emulated_build();
inline bool under_emulator() { return emulated_build().has_value(); }

// The emulator that runs that build's programs.
const std::string& emulator();

// A gtest filter leaving out the tests that cannot run under emulation,
// each printed with why; empty when not emulated.
std::string emulated_left_out_filter();

}  // namespace vask::e2e
