#pragma once

#include <ostream>
#include <string>

#include "api/ci_client.h"
#include "platform/clock.h"

namespace vask::cli {

// What a command is lent by the entry: the client, the output streams, the
// clock and the build setting it needs. Tests pass string streams and fakes.
struct CommandEnv {
  api::CiClient& client;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  platform::Clock& clock;
  std::string service_host;
};

}  // namespace vask::cli
