/*
 * Builds the help screens and usage errors as plain strings from the grammar, printing nothing
 * itself. Each screen joins a usage line with aligned tables, and the option rows come from the
 * same specs the parser works from, so a changed default or help text shows up without edits here.
 * The -h, --help row is the exception: it is not in the grammar and is added by hand.
 */
#include "cli/help.h"

#include <algorithm>
#include <utility>

#include "cli/argument_text.h"
#include "platform/fs.h"

namespace vask::cli {
namespace {

constexpr std::string_view kHelpFlagText = "Print help";

// Rows of two columns; the second starts two spaces after the widest first
// column. Every first column is ASCII, so bytes are display cells.
std::string table(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest first column must be known before any row is written. It also keeps the subtraction
  // below from wrapping around, since no row is wider than it.
  std::size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  std::string out;
  for (const auto& [left, right] : rows) {
    out += "  ";
    out += left;
    // A row without a second column ends right after its name, with no trailing spaces.
    if (!right.empty()) {
      // For the status command the widest cell is "    --interval <INTERVAL>" with 25 characters,
      // so "-h, --help" with 10 gets 25 - 10 + 2 = 17 spaces.
      out.append(width - left.size() + 2, ' ');
      out += right;
    }
    out += '\n';
  }
  return out;
}

std::string option_left_column(const OptionSpec& option) {
  // The four spaces are as wide as "-r, ", which keeps the long names aligned whether or not an
  // option has a short one.
  std::string left = option.short_name ? std::string("-") + option.short_name + ", " : std::string("    ");
  return left + option_display(option);
}

std::string option_right_column(const OptionSpec& option) {
  std::string right(option.help);
  if (option.default_value && option.kind != ValueKind::flag) {
    // The space only separates help text from the default. An option without help, such as
    // interval, shows just "[default: 5]".
    if (!right.empty()) right += ' ';
    right += "[default: ";
    right += *option.default_value;
    right += ']';
  }
  return right;
}

}  // namespace

std::string program_name(const std::vector<std::string>& args) {
  if (args.empty()) return "vask-ci";
  const std::string_view name = platform::last_component(args[0]);
  // An argument that leaves no last component gets the same fallback as a missing one, so the
  // usage line never lacks a name.
  if (name.empty()) return "vask-ci";
  // The argument may hold any bytes, so ill-formed ones are replaced before the name goes into a
  // message.
  return lossy_utf8(name);
}

std::string option_display(const OptionSpec& option) {
  std::string text = "--" + std::string(option.long_name);
  if (option.kind != ValueKind::flag) text += " <" + std::string(option.value_name) + ">";
  return text;
}

std::string top_usage(std::string_view program) { return "Usage: " + std::string(program) + " <COMMAND>"; }

std::string command_usage(std::string_view program, const CommandSpec& command) {
  return "Usage: " + std::string(program) + " " + std::string(command.name) + " [OPTIONS]";
}

std::string help_command_usage(std::string_view program) {
  return "Usage: " + std::string(program) + " help [COMMAND]";
}

std::string top_help(const Grammar& grammar, std::string_view program) {
  std::vector<std::pair<std::string, std::string>> commands;
  // Only the names are listed, as commands carry no description; `help` alone has text in the
  // second column.
  for (const auto& command : grammar.commands) commands.emplace_back(command.name, "");
  commands.emplace_back("help", grammar.help_command_about);
  std::string out;
  out += grammar.about;
  out += "\n\n";
  out += top_usage(program) + "\n\n";
  // The table already ends in a newline, so the extra one makes the blank line before the options.
  out += "Commands:\n" + table(commands) + "\n";
  out += "Options:\n" + table({{"-h, --help", std::string(kHelpFlagText)}});
  return out;
}

std::string command_help(const CommandSpec& command, std::string_view program) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : command.options) rows.emplace_back(option_left_column(option), option_right_column(option));
  rows.emplace_back("-h, --help", kHelpFlagText);
  return command_usage(program, command) + "\n\nOptions:\n" + table(rows);
}

std::string help_command_help(const Grammar& grammar, std::string_view program) {
  return std::string(grammar.help_command_about) + "\n\n" + help_command_usage(program) + "\n";
}

// The message and usage line are inserted as they are, so neither should bring its own final
// newline.
std::string usage_error(std::string_view message, std::string_view usage) {
  std::string out = "error: ";
  out += message;
  out += "\n\n";
  out += usage;
  out += "\n\nFor more information, try '--help'.\n";
  return out;
}

}  // namespace vask::cli
