#include "cli/manual_page.h"

#include "cli/help.h"

namespace vask::cli {
namespace {

// The name the page and its help screens give the installed program.
constexpr std::string_view kProgram = "vask-ci";

// TEXT as roff shows it literally: a backslash is roff's escape and "-" a
// hyphen (the options' dashes must stay minus signs, which copy and paste
// as typed), and a line starting with "." or "'" would be a request.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// A help screen kept as printed: no filling, no adjusting.
std::string verbatim(std::string_view text) {
  std::string out = ".nf\n" + roff(text);
  if (!out.ends_with('\n')) out += '\n';
  return out + ".fi\n";
}

}  // namespace

std::string manual_page(const Grammar& grammar, std::string_view version, std::string_view date) {
  std::string page;
  page += ".TH VASK\\-CI 1 \"" + std::string(date) + "\" \"vask\\-ci " + roff(version) + "\" \"User Commands\"\n";
  page +=
      ".SH NAME\n"
      "vask\\-ci \\- CI runs of a repository on a self\\-hosted forge\n"
      ".SH SYNOPSIS\n"
      ".B vask\\-ci\n"
      ".I COMMAND\n"
      ".RI [ OPTIONS ]\n"
      ".SH DESCRIPTION\n"
      "The CI part of the vask command\\-line program, which starts it as\n"
      ".B vask ci\n"
      "and hands it the access token as JSON on standard input.\n"
      "It prints this help:\n"
      ".PP\n";
  page += verbatim(top_help(grammar, kProgram));
  page += ".SH COMMANDS\n";
  for (const CommandSpec& command : grammar.commands) {
    page += ".SS " + roff(command.name) + "\n";
    page += verbatim(command_help(command, kProgram));
  }
  return page;
}

}  // namespace vask::cli
