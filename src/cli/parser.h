#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/cli.h"
#include "cli/grammar.h"

namespace vask::cli {

// What the parser ends with instead of a record: help or a usage error,
// already formatted, with the stream it belongs on and the exit status.
struct ParseExit {
  std::string text;
  bool to_error_stream = false;
  int status = 0;  // 0 for help, 2 for a usage error or no arguments
};

// Either the parsed command or the text the program ends with.
using ParseOutcome = std::variant<Cli, ParseExit>;

// Parses the process arguments (argv[0] included) against `grammar`. Never
// writes anything and never ends the process.
ParseOutcome parse_command_line(const Grammar& grammar, const std::vector<std::string>& args);

// The same against the tool's own grammar.
ParseOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace vask::cli
