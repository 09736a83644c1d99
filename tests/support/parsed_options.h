#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser.h"

namespace vask::testing {

// The record the parser makes of `vask-ci` followed by `words`, so a test
// starts from the grammar's own defaults. A command line that does not parse
// into a `Record` is a mistake in the test.
template <class Record>
Record parsed_options(std::vector<std::string> words) {
  words.insert(words.begin(), "vask-ci");
  cli::ParseOutcome outcome = cli::parse_command_line(words);
  if (auto* exit = std::get_if<cli::ParseExit>(&outcome)) throw std::logic_error(exit->text);
  auto* record = std::get_if<Record>(&std::get<cli::Cli>(outcome).command);
  if (record == nullptr) throw std::logic_error("the command line names another command");
  return *record;
}

}  // namespace vask::testing
