/*
 * Tests the manual page in two ways. A small made-up grammar is compared with the complete
 * expected page, which pins the layout and the escaping. The real grammar is then searched section
 * by section, so that test needs no change when commands or options are added.
 */
#include "cli/manual_page.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/help.h"

namespace vask::cli {
namespace {

// The page of a grammar whose texts hold what roff would read as its own.
TEST(ManualPage, IsTheHelpScreensWithRoffsCharactersEscaped) {
  CommandSpec probe;
  probe.name = "dry-probe";
  OptionSpec dry_run;
  dry_run.long_name = "dry-run";
  // In the help screen this text follows the option name, so its leading quote is not at a line
  // start and stays bare; only the backslash is escaped.
  dry_run.help = "'quoted' or .dotted, a back\\slash";
  OptionSpec level;
  level.long_name = "level";
  level.short_name = 'l';
  level.value_name = "LEVEL";
  level.kind = ValueKind::unsigned_integer;
  level.default_value = "3";
  probe.options = {dry_run, level};
  Grammar grammar;
  // Both lines begin a line of the page, one with a dot and one with a quote, so each must gain a
  // \& in front.
  grammar.about = ".about - the tool\n'quoted line";
  grammar.commands = {probe};
  grammar.help_command_about = "Print help of a subcommand";

  // The version passes through the escaping and becomes 1.2\-rc, while the date goes in as given
  // with plain dashes. The --help entries are expected although the probe command declares no such
  // option.
  EXPECT_EQ(manual_page(grammar, "1.2-rc", "2026-01-01"),
            ".TH VASK\\-CI 1 \"2026-01-01\" \"vask\\-ci 1.2\\-rc\" \"User Commands\"\n"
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
            ".PP\n"
            ".nf\n"
            "\\&.about \\- the tool\n"
            "\\&'quoted line\n"
            "\n"
            "Usage: vask\\-ci <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  dry\\-probe\n"
            "  help       Print help of a subcommand\n"
            "\n"
            "Options:\n"
            "  \\-h, \\-\\-help  Print help\n"
            ".fi\n"
            ".SH COMMANDS\n"
            ".SS dry\\-probe\n"
            ".nf\n"
            "Usage: vask\\-ci dry\\-probe [OPTIONS]\n"
            "\n"
            "Options:\n"
            "      \\-\\-dry\\-run        'quoted' or .dotted, a back\\eslash\n"
            "  \\-l, \\-\\-level <LEVEL>  [default: 3]\n"
            "  \\-h, \\-\\-help           Print help\n"
            ".fi\n");
}

// Each insertion moves the dash to at + 1, so the search resumes at at + 2. Starting any earlier
// would find the same dash again and never end.
std::string roff_dashes(std::string text) {
  for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2)) text.insert(at, "\\");
  return text;
}

// Whatever the grammar gains reaches the page: each command has its section,
// and each option shown in --help is in that section with its help text.
TEST(ManualPage, HoldsEveryCommandAndOptionOfTheGrammar) {
  const Grammar& grammar = ci_grammar();
  const std::string page = manual_page(grammar, "0.1.0", "2026-01-01");
  for (const CommandSpec& command : grammar.commands) {
    // The line end and .nf after the name keep a command from matching a longer name that begins
    // the same way.
    const std::string heading = ".SS " + roff_dashes(std::string(command.name)) + "\n.nf\n";
    const std::size_t start = page.find(heading);
    // This has to stop the test, because substr throws when the start is npos.
    ASSERT_NE(start, std::string::npos) << command.name;
    // Cut at the first .fi after the heading, so an option listed only under a later command does
    // not count for this one.
    const std::string section = page.substr(start, page.find("\n.fi\n", start) - start);
    for (const OptionSpec& option : command.options) {
      SCOPED_TRACE(std::string(command.name) + " --" + std::string(option.long_name));
      EXPECT_NE(section.find(roff_dashes(option_display(option))), std::string::npos);
      // Only dashes are escaped here, so a help text in the grammar that holds a backslash would
      // not match the page, where it appears as \e.
      EXPECT_NE(section.find(roff_dashes(std::string(option.help))), std::string::npos);
      // The comma and space tie the letter to the short form that stands before a long name, as in
      // "\-l, \-\-level".
      if (option.short_name) EXPECT_NE(section.find(std::string("\\-") + option.short_name + ", "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vask::cli
