#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar.h"

// The texts the parser writes itself: help screens and usage errors.
namespace vask::cli {

// The name usage lines show: the last path component of the first process
// argument, or "vask-ci" when there is none.
std::string program_name(const std::vector<std::string>& args);

// How an option is named in messages: "--tail <TAIL>", or "--json" for a flag.
std::string option_display(const OptionSpec& option);

// "Usage: <program> <COMMAND>".
std::string top_usage(std::string_view program);
// "Usage: <program> <command> [OPTIONS]".
std::string command_usage(std::string_view program, const CommandSpec& command);
// "Usage: <program> help [COMMAND]".
std::string help_command_usage(std::string_view program);

// The help screen of the top level: about text, usage, commands, options.
std::string top_help(const Grammar& grammar, std::string_view program);
// The help screen of one command: usage and its options (aliases never shown).
std::string command_help(const CommandSpec& command, std::string_view program);
// The help screen of the `help` command itself.
std::string help_command_help(const Grammar& grammar, std::string_view program);

// "error: <message>", a blank line, the usage line, a blank line and the
// pointer to --help, each line ending in "\n".
std::string usage_error(std::string_view message, std::string_view usage);

}  // namespace vask::cli
