/*
 * Checks parse_command_line against the tool's own grammar, mostly through tables of argument
 * lists. Accepted lines are flattened by describe into one string and compared with the expected
 * record, so a wrong default shows up beside a wrong value. Refused lines go through
 * expect_refused, which rebuilds the complete error text and also checks stream and status. Help
 * output is compared with full literal texts. argv puts the program path in front, so table rows
 * start at the command name, except in the last two tests, which supply their own program name.
 */
#include "cli/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::cli {
namespace {

// Renders an optional field: absent is a bare -, text is put in quotes, and numbers are printed
// plainly. The quotes keep a text value of "-" apart from an absent one.
template <class T>
std::string opt(const std::optional<T>& v) {
  if (!v) return "-";
  if constexpr (std::is_same_v<T, std::string>) {
    return "'" + *v + "'";
  } else {
    return std::to_string(*v);
  }
}

// The three commands that select a run share this part, so their expected records begin alike
// after the command name.
std::string describe(const Run& r) {
  return "repo=" + opt(r.repo) + " run=" + opt(r.run) + " run_id=" + opt(r.run_id);
}

// One line per record so a table of expectations reads like the records.
std::string describe(const Cli& cli) {
  // One overload for each record type. std::visit needs a result for whatever the variant may
  // hold, so a command added to Cli without an overload here stops the test from compiling. Flags
  // print as 0 or 1.
  struct {
    std::string operator()(const Status& s) {
      return "status " + describe(s.run) + " json=" + std::to_string(s.json) + " watch=" + std::to_string(s.watch) +
             " interval=" + std::to_string(s.interval) + " timeout=" + std::to_string(s.timeout);
    }
    std::string operator()(const Logs& l) {
      return "logs " + describe(l.run) + " job=" + opt(l.job) + " tail=" + std::to_string(l.tail) +
             " json=" + std::to_string(l.json) + " follow=" + std::to_string(l.follow) + " output=" + opt(l.output) +
             " timeout=" + std::to_string(l.timeout);
    }
    // dir is not optional: without --dir it holds its default, so it is quoted directly and
    // appears as '.' instead of the bare - used for absent fields.
    std::string operator()(const Download& d) {
      return "download " + describe(d.run) + " artifact=" + opt(d.artifact) + " dir='" + d.dir +
             "' json=" + std::to_string(d.json) + " clobber=" + std::to_string(d.clobber);
    }
    std::string operator()(const Environments& e) { return "environments json=" + std::to_string(e.json); }
  } visitor;
  return std::visit(visitor, cli.command);
}

// The directory part is there on purpose: the usage lines expected below say just vask-ci, so
// these cases also depend on the path being cut. The vector is taken by value, so the insert
// leaves the caller's table untouched.
std::vector<std::string> argv(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "/usr/local/bin/vask-ci");
  return rest;
}

// An argument list without the program name, and the line describe has to produce for it.
struct Accepted {
  std::vector<std::string> args;
  std::string record;
};

// Besides the defaults, the rows sit on the edges of what is allowed: interval 2 and 60, status
// timeout 1 and 86400, tail 1 and 10000, and both ends of the signed 64-bit range. The timeout of
// logs has no range, so 0 and 18446744073709551615 are both accepted there, although status
// refuses 0.
TEST(ParseCommandLine, FillsRecordsWithValuesAndDefaults) {
  // The run selection when none of its options is given; rows that set one spell the whole part
  // out.
  const std::string kRun = "repo=- run=- run_id=-";
  const std::vector<Accepted> cases = {
      {{"status"}, "status " + kRun + " json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "--repo", "o/r", "--run", "3", "--json", "--watch", "--interval", "2", "--timeout", "86400"},
       "status repo='o/r' run=3 run_id=- json=1 watch=1 interval=2 timeout=86400"},
      {{"status", "--interval=60", "--timeout=1", "--run-id", "+9"},
       "status repo=- run=- run_id=9 json=0 watch=0 interval=60 timeout=1"},
      // Short form of --repo in its three spellings.
      {{"status", "-r", "a/b"}, "status repo='a/b' run=- run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "-r=a/b"}, "status repo='a/b' run=- run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "-ra/b"}, "status repo='a/b' run=- run_id=- json=0 watch=0 interval=5 timeout=1800"},
      // Values below 1 pass the parser; the selection query refuses them later.
      {{"status", "--run=-5"}, "status repo=- run=-5 run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "--run", "0"}, "status repo=- run=0 run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "--run-id=-9223372036854775808"},
       "status repo=- run=- run_id=-9223372036854775808 json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "--run", "9223372036854775807"},
       "status repo=- run=9223372036854775807 run_id=- json=0 watch=0 interval=5 timeout=1800"},
      // An attached value may itself start with a dash or hold "=".
      {{"status", "--repo=--json"}, "status repo='--json' run=- run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"status", "--repo=a=b"}, "status repo='a=b' run=- run_id=- json=0 watch=0 interval=5 timeout=1800"},
      {{"logs"}, "logs " + kRun + " job=- tail=1000 json=0 follow=0 output=- timeout=1800"},
      {{"logs", "--job", "4", "--output", "f.log"}, "logs " + kRun + " job=4 tail=1000 json=0 follow=0 output='f.log' timeout=1800"},
      {{"logs", "--tail", "1", "--timeout", "0", "--follow", "--json"},
       "logs " + kRun + " job=- tail=1 json=1 follow=1 output=- timeout=0"},
      {{"logs", "--tail", "10000", "--timeout", "18446744073709551615"},
       "logs " + kRun + " job=- tail=10000 json=0 follow=0 output=- timeout=18446744073709551615"},
      // Paths are native bytes: not required to be UTF-8.
      {{"logs", "--job", "1", "--output", "f\xff.log"}, "logs " + kRun + " job=1 tail=1000 json=0 follow=0 output='f\xff.log' timeout=1800"},
      {{"download"}, "download " + kRun + " artifact=- dir='.' json=0 clobber=0"},
      {{"download", "--artifact", "日本", "--dir", "out", "--json", "--clobber", "--run-id", "2"},
       "download repo=- run=- run_id=2 artifact='日本' dir='out' json=1 clobber=1"},
      {{"download", "--name", "x"}, "download " + kRun + " artifact='x' dir='.' json=0 clobber=0"},
      {{"download", "--name=x"}, "download " + kRun + " artifact='x' dir='.' json=0 clobber=0"},
      {{"download", "--dir", "\xfe"}, "download " + kRun + " artifact=- dir='\xfe' json=0 clobber=0"},
      {{"environments"}, "environments json=0"},
      {{"environments", "--json"}, "environments json=1"},
      {{"envs", "--json"}, "environments json=1"},
      {{"status", "--"}, "status " + kRun + " json=0 watch=0 interval=5 timeout=1800"},
  };
  for (const auto& c : cases) {
    ParseOutcome outcome = parse_command_line(argv(c.args));
    const Cli* cli = std::get_if<Cli>(&outcome);
    // An unexpected refusal is recorded and the loop goes on, so one bad row does not hide the
    // others. The outcome has two alternatives, so a null Cli means the ParseExit read in the next
    // line is present.
    if (cli == nullptr) {
      ADD_FAILURE() << "refused: " << c.args[0] << " ...\n" << std::get<ParseExit>(outcome).text;
      continue;
    }
    EXPECT_EQ(describe(*cli), c.record);
  }
}

// A line that must fail. The usage part of the error is left out because expect_refused adds it;
// args must not be empty where that usage is derived from args[0].
struct Refused {
  std::vector<std::string> args;
  std::string message;  // the text after "error: "
};

// Builds the complete text of a usage error: message, blank line, usage line, blank line, hint.
// Comparing all of it means a change in spacing or in the final newline fails the tests too.
std::string usage_error_text(const std::string& message, const std::string& usage) {
  return "error: " + message + "\n\n" + usage + "\n\nFor more information, try '--help'.\n";
}

// An empty usage_of derives the usage line from the first argument, which suits rows that begin
// with a command's real name. Aliases, unknown commands and `help` need the line passed in.
void expect_refused(const std::vector<Refused>& cases, const std::string& usage_of) {
  for (const auto& c : cases) {
    ParseOutcome outcome = parse_command_line(argv(c.args));
    const ParseExit* exit = std::get_if<ParseExit>(&outcome);
    // A line accepted by mistake is shown as the record it produced, and the remaining rows still
    // run.
    if (exit == nullptr) {
      ADD_FAILURE() << "accepted: " << describe(std::get<Cli>(outcome));
      continue;
    }
    const std::string usage = usage_of.empty() ? "Usage: vask-ci " + c.args[0] + " [OPTIONS]" : usage_of;
    EXPECT_EQ(exit->text, usage_error_text(c.message, usage));
    EXPECT_TRUE(exit->to_error_stream) << c.message;
    EXPECT_EQ(exit->status, 2) << c.message;
  }
}

// Values just outside each range and each integer width, then malformed text. The message quotes
// the value as typed, while the range reason prints the number it was read as, which is why +061
// appears next to 61. A bad byte in an integer is an invalid digit and is shown as U+FFFD; in a
// text option it gives the UTF-8 message, which names no option.
TEST(ParseCommandLine, RefusesBadValues) {
  // In `--run=--5` the first minus is taken as the sign and the second fails as a digit. `--run=+`
  // has a sign and nothing after it, so it is an invalid digit, while `--run=` is reported as an
  // empty string.
  expect_refused(
      {
          {{"status", "--interval", "1"}, "invalid value '1' for '--interval <INTERVAL>': 1 is not in 2..=60"},
          {{"status", "--interval", "61"}, "invalid value '61' for '--interval <INTERVAL>': 61 is not in 2..=60"},
          {{"status", "--interval", "+061"}, "invalid value '+061' for '--interval <INTERVAL>': 61 is not in 2..=60"},
          {{"status", "--timeout", "0"}, "invalid value '0' for '--timeout <TIMEOUT>': 0 is not in 1..=86400"},
          {{"status", "--timeout", "86401"}, "invalid value '86401' for '--timeout <TIMEOUT>': 86401 is not in 1..=86400"},
          {{"logs", "--tail", "0"}, "invalid value '0' for '--tail <TAIL>': 0 is not in 1..=10000"},
          {{"logs", "--tail", "10001"}, "invalid value '10001' for '--tail <TAIL>': 10001 is not in 1..=10000"},
          {{"logs", "--timeout", "18446744073709551616"},
           "invalid value '18446744073709551616' for '--timeout <TIMEOUT>': number too large to fit in target type"},
          // Too large for 64 bits is reported as such, not as out of range.
          {{"logs", "--tail", "99999999999999999999"},
           "invalid value '99999999999999999999' for '--tail <TAIL>': number too large to fit in target type"},
          {{"status", "--run", "9223372036854775808"},
           "invalid value '9223372036854775808' for '--run <RUN>': number too large to fit in target type"},
          {{"status", "--run=-9223372036854775809"},
           "invalid value '-9223372036854775809' for '--run <RUN>': number too small to fit in target type"},
          {{"status", "--run", "abc"}, "invalid value 'abc' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run", "1.5"}, "invalid value '1.5' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run", " 5"}, "invalid value ' 5' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run", "0x10"}, "invalid value '0x10' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run=+"}, "invalid value '+' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run=--5"}, "invalid value '--5' for '--run <RUN>': invalid digit found in string"},
          {{"status", "--run="}, "invalid value '' for '--run <RUN>': cannot parse integer from empty string"},
          {{"status", "--interval", ""}, "invalid value '' for '--interval <INTERVAL>': cannot parse integer from empty string"},
          // Unsigned values take no minus sign at all.
          {{"logs", "--timeout=-1"}, "invalid value '-1' for '--timeout <TIMEOUT>': invalid digit found in string"},
          {{"logs", "--job", "\xff"}, "invalid value '\xEF\xBF\xBD' for '--job <JOB>': invalid digit found in string"},
          {{"status", "--repo", "a\xff"}, "invalid UTF-8 was detected in one or more arguments"},
          {{"download", "--name", "\xc0\xaf"}, "invalid UTF-8 was detected in one or more arguments"},
      },
      "");
}

// Known options are reported by their long name however they were typed: `-r` appears as --repo
// <REPO> and `--name` as --artifact <ARTIFACT>. Unknown arguments are quoted whole, as in
// '--intervals=5'. Repeating an option is refused even when both values are equal.
TEST(ParseCommandLine, RefusesMissingValuesDuplicatesAndStrayArguments) {
  // Flags take no value in any form: `--json=yes` is refused for its value, an empty one as in
  // `--follow=` counts as well, and in `--json 5` the 5 becomes a stray argument of its own.
  expect_refused(
      {
          // A value that begins with "-" is taken for an option unless attached.
          {{"status", "--run", "-5"}, "a value is required for '--run <RUN>' but none was supplied"},
          {{"logs", "--tail"}, "a value is required for '--tail <TAIL>' but none was supplied"},
          {{"status", "-r"}, "a value is required for '--repo <REPO>' but none was supplied"},
          {{"status", "--repo", "--json"}, "a value is required for '--repo <REPO>' but none was supplied"},
          {{"download", "--name"}, "a value is required for '--artifact <ARTIFACT>' but none was supplied"},
          {{"status", "--json", "--json"}, "the argument '--json' cannot be used multiple times"},
          {{"status", "--run", "1", "--run=2"}, "the argument '--run <RUN>' cannot be used multiple times"},
          {{"status", "-r", "a/b", "--repo", "a/b"}, "the argument '--repo <REPO>' cannot be used multiple times"},
          {{"download", "--artifact", "a", "--name", "b"},
           "the argument '--artifact <ARTIFACT>' cannot be used multiple times"},
          {{"status", "--json=yes"}, "unexpected value 'yes' for '--json' found; no more were expected"},
          {{"logs", "--follow="}, "unexpected value '' for '--follow' found; no more were expected"},
          {{"status", "--help=1"}, "unexpected value '1' for '--help' found; no more were expected"},
          {{"environments", "--repo", "x"}, "unexpected argument '--repo' found"},
          {{"environments", "-r", "x"}, "unexpected argument '-r' found"},
          {{"status", "--follow"}, "unexpected argument '--follow' found"},
          // Long names are matched in full.
          {{"status", "--wat"}, "unexpected argument '--wat' found"},
          {{"status", "--intervals=5"}, "unexpected argument '--intervals=5' found"},
          {{"status", "-x"}, "unexpected argument '-x' found"},
          {{"status", "extra"}, "unexpected argument 'extra' found"},
          {{"status", "-"}, "unexpected argument '-' found"},
          {{"status", "--json", "5"}, "unexpected argument '5' found"},
          {{"status", "--", "--json"}, "unexpected argument '--json' found"},
      },
      "");
}

// The usage line is passed in because the derived one would read "vask-ci envs", after the alias
// that was typed.
TEST(ParseCommandLine, NamesTheCommandNotItsAliasInUsageLines) {
  expect_refused({{{"envs", "--watch"}, "unexpected argument '--watch' found"}},
                 "Usage: vask-ci environments [OPTIONS]");
}

// The message follows the order on the command line, so swapping --run and --run-id swaps the
// names in it. In the row with --job, --output and --follow, the first option has no conflict with
// the others, so --output is the one named first.
TEST(ParseCommandLine, RefusesOptionsThatCannotGoTogether) {
  expect_refused(
      {
          {{"status", "--run", "3", "--run-id", "9"}, "the argument '--run <RUN>' cannot be used with '--run-id <RUN_ID>'"},
          {{"download", "--run-id", "9", "--run", "3"},
           "the argument '--run-id <RUN_ID>' cannot be used with '--run <RUN>'"},
          {{"logs", "--job", "4", "--output", "f.log", "--follow"},
           "the argument '--output <OUTPUT>' cannot be used with '--follow'"},
          {{"logs", "--json", "--job", "4", "--output", "f.log"},
           "the argument '--json' cannot be used with '--output <OUTPUT>'"},
          {{"logs", "--output", "f.log"}, "the following required arguments were not provided:\n  --job <JOB>"},
          // Relations are checked after every argument was read, so a later
          // bad value wins over an earlier conflict.
          {{"status", "--run", "3", "--run-id", "9", "--interval", "1"},
           "invalid value '1' for '--interval <INTERVAL>': 1 is not in 2..=60"},
      },
      "");
}

// These lines fail before a command is chosen, so the usage shown is that of the whole tool or of
// `help`. Command names are case-sensitive, and an empty argument is looked up as a command name
// because it has no leading dash.
TEST(ParseCommandLine, RefusesWhatIsNotACommand) {
  expect_refused(
      {
          {{"--json", "status"}, "unexpected argument '--json' found"},
          {{"-r", "x", "status"}, "unexpected argument '-r' found"},
          {{"stat"}, "unrecognized subcommand 'stat'"},
          {{"Status"}, "unrecognized subcommand 'Status'"},
          {{""}, "unrecognized subcommand ''"},
      },
      "Usage: vask-ci <COMMAND>");
  // Errors after `help` carry its own usage line. In `help status logs` the second name is refused
  // for being one too many, although logs is a command.
  expect_refused(
      {
          {{"help", "nothing"}, "unrecognized subcommand 'nothing'"},
          {{"help", "status", "logs"}, "unexpected argument 'logs' found"},
          {{"help", "--json"}, "unexpected argument '--json' found"},
      },
      "Usage: vask-ci help [COMMAND]");
}

// Compared byte for byte, so column spacing and the final newline are part of the expectation. The
// command column is as wide as "environments" plus two spaces; commands without a description end
// right after their name.
const char kTopHelp[] =
    "CIの状態・ログ・成果物・対応環境を取得します\n"
    "\n"
    "Usage: vask-ci <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  status\n"
    "  logs\n"
    "  download\n"
    "  environments\n"
    "  help          Print this message or the help of the given subcommand\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// Options without a short form are indented so that the long names line up. Descriptions start two
// spaces after the widest option, here --interval <INTERVAL>. Allowed ranges are not shown, just
// defaults.
const char kStatusHelp[] =
    "Usage: vask-ci status [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -r, --repo <REPO>\n"
    "      --run <RUN>            Forgejo画面に表示されるリポジトリ内の実行番号\n"
    "      --run-id <RUN_ID>      API内部IDを明示して指定する場合だけ使用\n"
    "      --json\n"
    "      --watch\n"
    "      --interval <INTERVAL>  [default: 5]\n"
    "      --timeout <TIMEOUT>    [default: 1800]\n"
    "  -h, --help                 Print help\n";

// The column is two narrower than in the status help because the widest option here is --timeout
// <TIMEOUT>: the width is worked out per command.
const char kLogsHelp[] =
    "Usage: vask-ci logs [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -r, --repo <REPO>\n"
    "      --run <RUN>          Forgejo画面に表示されるリポジトリ内の実行番号\n"
    "      --run-id <RUN_ID>    API内部IDを明示して指定する場合だけ使用\n"
    "      --job <JOB>\n"
    "      --tail <TAIL>        [default: 1000]\n"
    "      --json\n"
    "      --follow\n"
    "      --output <OUTPUT>    指定ジョブの全ログをファイルへ保存します（最大512MiB）\n"
    "      --timeout <TIMEOUT>  [default: 1800]\n"
    "  -h, --help               Print help\n";

// The alias --name is accepted by the parser but does not appear here. --artifact <ARTIFACT> has
// no description, yet it still sets the column width for the other options.
const char kDownloadHelp[] =
    "Usage: vask-ci download [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -r, --repo <REPO>\n"
    "      --run <RUN>            Forgejo画面に表示されるリポジトリ内の実行番号\n"
    "      --run-id <RUN_ID>      API内部IDを明示して指定する場合だけ使用\n"
    "      --artifact <ARTIFACT>\n"
    "      --dir <DIR>            [default: .]\n"
    "      --json\n"
    "      --clobber\n"
    "  -h, --help                 Print help\n";

const char kEnvironmentsHelp[] =
    "Usage: vask-ci environments [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --json\n"
    "  -h, --help  Print help\n";

// `help` takes no listed options, so this text ends with the usage line. Its first line is the
// same sentence that stands beside help in kTopHelp.
const char kHelpHelp[] =
    "Print this message or the help of the given subcommand\n"
    "\n"
    "Usage: vask-ci help [COMMAND]\n";

// An argument list and the complete help text it has to produce.
struct HelpCase {
  std::vector<std::string> args;
  std::string text;
};

// Requested help is a success: standard output and status 0. The routes to one text are listed
// together, since `status --help`, `status -h` and `help status` have to agree. The row with `-h
// --bogus` shows that reading stops at the help option, as --bogus would otherwise be refused.
TEST(ParseCommandLine, WritesHelpOnStandardOutput) {
  const std::vector<HelpCase> cases = {
      {{"--help"}, kTopHelp},
      {{"-h"}, kTopHelp},
      {{"help"}, kTopHelp},
      {{"status", "--help"}, kStatusHelp},
      {{"status", "--run", "3", "-h", "--bogus"}, kStatusHelp},
      {{"help", "status"}, kStatusHelp},
      {{"logs", "-h"}, kLogsHelp},
      {{"help", "logs"}, kLogsHelp},
      {{"download", "--help"}, kDownloadHelp},
      {{"environments", "--help"}, kEnvironmentsHelp},
      {{"envs", "-h"}, kEnvironmentsHelp},
      {{"help", "envs"}, kEnvironmentsHelp},
      {{"help", "help"}, kHelpHelp},
      {{"help", "-h"}, kHelpHelp},
  };
  for (const auto& c : cases) {
    ParseOutcome outcome = parse_command_line(argv(c.args));
    const ParseExit* exit = std::get_if<ParseExit>(&outcome);
    // ASSERT rather than EXPECT, because the checks below dereference the pointer. It ends the
    // whole test, so later rows are not run after such a failure.
    ASSERT_NE(exit, nullptr) << c.args[0];
    EXPECT_EQ(exit->text, c.text) << c.args[0];
    EXPECT_FALSE(exit->to_error_stream) << c.args[0];
    EXPECT_EQ(exit->status, 0) << c.args[0];
  }
}

// The text is the one `--help` gives, so stream and status are what tell a script that no command
// was named.
TEST(ParseCommandLine, NoArgumentsShowsTopHelpOnStandardErrorWithStatus2) {
  ParseOutcome outcome = parse_command_line({"vask-ci"});
  const ParseExit& exit = std::get<ParseExit>(outcome);
  EXPECT_EQ(exit.text, kTopHelp);
  EXPECT_TRUE(exit.to_error_stream);
  EXPECT_EQ(exit.status, 2);
}

// Covers a bare name, a relative path and an absolute path. The last one ends in a byte that is
// not UTF-8, which the usage line shows as U+FFFD.
TEST(ParseCommandLine, NamesTheProgramByTheLastComponentOfItsPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vask-ci", "Usage: vask-ci status [OPTIONS]\n"},
      {"./bin/ci-tool", "Usage: ci-tool status [OPTIONS]\n"},
      {"/opt/x/vask-\xff", "Usage: vask-\xEF\xBF\xBD status [OPTIONS]\n"},
  };
  for (const auto& [program, first_line] : cases) {
    // Called without argv, which would put its fixed program path in front of the one under test.
    ParseOutcome outcome = parse_command_line({program, "status", "-h"});
    // The first line is enough here, as the full help texts are compared in
    // WritesHelpOnStandardOutput.
    EXPECT_TRUE(std::get<ParseExit>(outcome).text.starts_with(first_line)) << std::get<ParseExit>(outcome).text;
  }
}

}  // namespace
}  // namespace vask::cli
