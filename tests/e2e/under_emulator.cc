/*
 * Reads the emulation settings from the environment and builds the matching gtest filter. The
 * build directory is the switch: without it under_emulator() is false and the filter is empty,
 * whatever emulator is named.
 */
#include "under_emulator.h"

#include <stdlib.h>

#include <cstdio>
#include <utility>

namespace vask::e2e {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = ::getenv(name);
  // A variable set to nothing counts as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Each left out with why it cannot run against the emulated programs.
const std::pair<const char*, const char*> kLeftOut[] = {
    {"TransportTest.*",
     "drives this test binary's own (x86-64) libcurl transport in-process and starts no program; "
     "the arm64 transport runs in every other case"},
};

}  // namespace

const std::optional<std::string>& emulated_build() {
  static const std::optional<std::string> dir = variable("VASK_E2E_EMULATED_BUILD");
  return dir;
}

const std::string& emulator() {
  static const std::string path = variable("VASK_E2E_EMULATOR").value_or("qemu-aarch64-static");
  return path;
}

std::string emulated_left_out_filter() {
  if (!under_emulator()) return {};
  std::string filter;
  for (const auto& [pattern, reason] : kLeftOut) {
    std::fprintf(stderr, "left out under emulation: %s (%s)\n", pattern, reason);
    // In a gtest filter everything after "-" is excluded and ":" separates patterns, so A and B
    // give "-A:B".
    filter += filter.empty() ? "-" : ":";
    filter += pattern;
  }
  return filter;
}

}  // namespace vask::e2e
