#include "cli/parser.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "base/utf8.h"
#include "cli/argument_text.h"
#include "cli/help.h"

namespace vask::cli {
namespace {

constexpr std::string_view kHelpLong = "--help";
constexpr std::string_view kHelpShort = "-h";

// An empty argument does not count as dashed, so it can serve as a detached value: `--interval ""`
// gets as far as read_integer and is refused there.
bool starts_with_dash(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

std::string quoted(std::string_view bytes) { return "'" + lossy_utf8(bytes) + "'"; }

// A value or the reason it was refused.
using ValueOrReason = std::variant<Value, std::string>;

// Decimal integer with an optional sign; the magnitude is checked against
// 64 bits here and against the target type by the caller.
ValueOrReason read_integer(std::string_view text, bool is_signed) {
  if (text.empty()) return std::string("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '+') {
    // A '-' before an unsigned value is left in digits, so "-1" fails the digit check below
    // instead of being reported as too small.
    digits.remove_prefix(1);
  } else if (digits.front() == '-' && is_signed) {
    negative = true;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::string("invalid digit found in string");
  // The whole text is checked before any arithmetic, so a number that is both too long and
  // malformed is reported as malformed.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::string("invalid digit found in string");
  }
  const char* overflow = negative ? "number too small to fit in target type" : "number too large to fit in target type";
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which would wrap silently. With magnitude
    // 1844674407370955161 a next digit 5 still fits and gives 18446744073709551615; for a next
    // digit 6 the limit drops to 1844674407370955160 and the number is refused.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::string(overflow);
    magnitude = magnitude * 10 + digit;
  }
  if (!is_signed) return Value{magnitude};
  constexpr auto kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMaxPositive) return std::string(overflow);
    return Value{static_cast<std::int64_t>(magnitude)};
  }
  // The negative side reaches one further than the positive: -9223372036854775808 passes,
  // -9223372036854775809 does not.
  if (magnitude > kMaxPositive + 1) return std::string(overflow);
  // Two's complement: negating the magnitude in unsigned arithmetic gives the
  // bit pattern of the negative value, INT64_MIN included.
  return Value{static_cast<std::int64_t>(~magnitude + 1)};
}

// Text and path bytes are copied unchanged; the UTF-8 check for text is done by
// CommandParser::parse beforehand. A range is looked at for unsigned integers alone.
ValueOrReason read_value(const OptionSpec& option, std::string_view text) {
  switch (option.kind) {
    case ValueKind::flag:
      return Value{true};
    case ValueKind::text:
    case ValueKind::path:
      return Value{std::string(text)};
    case ValueKind::signed_integer:
      return read_integer(text, true);
    case ValueKind::unsigned_integer: {
      ValueOrReason read = read_integer(text, false);
      // Skipped when read_integer already gave a reason, so a number beyond 64 bits keeps its
      // overflow message. The range message prints the parsed number: "+061" against 2..=60 reads
      // "61 is not in 2..=60".
      if (option.range && std::holds_alternative<Value>(read)) {
        const auto n = std::get<std::uint64_t>(std::get<Value>(read));
        if (n < option.range->min || n > option.range->max) {
          return std::to_string(n) + " is not in " + std::to_string(option.range->min) +
                 "..=" + std::to_string(option.range->max);
        }
      }
      return read;
    }
  }
  return std::string("unsupported value kind");
}

// The option behind a long name, hidden aliases included.
const OptionSpec* find_long(const CommandSpec& command, std::string_view name) {
  // A hidden alias leads to the same OptionSpec as the long name. Callers store and report under
  // long_name, so a value typed with an alias counts as the option itself.
  for (const auto& option : command.options) {
    if (option.long_name == name) return &option;
    for (auto alias : option.hidden_aliases) {
      if (alias == name) return &option;
    }
  }
  return nullptr;
}

const OptionSpec* find_short(const CommandSpec& command, char name) {
  for (const auto& option : command.options) {
    // A short_name of 0 means the option has none; without the first test a NUL character after
    // the dash would match such an option.
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

const CommandSpec* find_command(const Grammar& grammar, std::string_view name) {
  for (const auto& command : grammar.commands) {
    if (command.name == name) return &command;
    for (auto alias : command.hidden_aliases) {
      if (alias == name) return &command;
    }
  }
  return nullptr;
}

const OptionSpec& option_named(const CommandSpec& command, std::string_view name) {
  for (const auto& option : command.options) {
    if (option.long_name == name) return option;
  }
  // The grammar's relations name only its own options: anything else is a
  // mistake in the grammar, not a command line to be reported.
  assert(false && "a relation names an option its command does not have");
  // Still ends the process where NDEBUG removes the assert, since there is no option to return a
  // reference to.
  std::abort();
}

class CommandParser {
 public:
  CommandParser(const CommandSpec& command, std::string program) : command_(command), program_(std::move(program)) {}

  ParseOutcome parse(const std::vector<std::string>& args, std::size_t first) {
    for (std::size_t i = first; i < args.size(); ++i) {
      const std::string_view arg = args[i];
      if (end_of_options_ || !starts_with_dash(arg) || arg == "-") return unexpected_argument(arg);
      if (arg == "--") {
        // Nothing here takes positional arguments, so whatever follows is refused.
        end_of_options_ = true;
        continue;
      }
      const OptionSpec* option = nullptr;
      std::optional<std::string_view> attached;
      std::string_view typed_name;  // how the option was written, for the help check
      if (arg.starts_with("--")) {
        const std::string_view body = arg.substr(2);
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        if (equals != std::string_view::npos) attached = body.substr(equals + 1);
        typed_name = arg.substr(0, 2 + name.size());
        if (typed_name != kHelpLong) {
          option = find_long(command_, name);
          if (option == nullptr) return unexpected_argument(arg);
        }
      } else {
        const std::string_view rest = arg.substr(2);
        if (!rest.empty()) attached = rest.front() == '=' ? rest.substr(1) : rest;
        typed_name = arg.substr(0, 2);
        if (typed_name != kHelpShort) {
          option = find_short(command_, arg[1]);
          if (option == nullptr) return unexpected_argument(arg);
        }
      }
      if (option == nullptr) {
        if (attached) return error("unexpected value " + quoted(*attached) + " for '" + std::string(typed_name) +
                                   "' found; no more were expected");
        return ParseExit{command_help(command_, program_), false, 0};
      }

      if (matches_.has(option->long_name)) {
        return error("the argument '" + option_display(*option) + "' cannot be used multiple times");
      }
      std::string_view text;
      if (option->kind == ValueKind::flag) {
        if (attached) {
          return error("unexpected value " + quoted(*attached) + " for '" + option_display(*option) +
                       "' found; no more were expected");
        }
      } else if (attached) {
        text = *attached;
      } else if (i + 1 < args.size() && !starts_with_dash(args[i + 1])) {
        text = args[++i];
      } else {
        return error("a value is required for '" + option_display(*option) + "' but none was supplied");
      }
      if (option->kind == ValueKind::text && !base::is_valid_utf8(text)) {
        return error("invalid UTF-8 was detected in one or more arguments");
      }
      ValueOrReason value = read_value(*option, text);
      if (auto* reason = std::get_if<std::string>(&value)) {
        return error("invalid value " + quoted(text) + " for '" + option_display(*option) + "': " + *reason);
      }
      matches_.set(option->long_name, std::get<Value>(std::move(value)));
      given_.push_back(option);
    }
    if (auto failed = check_relations()) return *failed;
    for (const auto& option : command_.options) {
      if (option.default_value && !matches_.has(option.long_name)) {
        matches_.set(option.long_name, std::get<Value>(read_value(option, *option.default_value)));
      }
    }
    return command_.build(matches_);
  }

 private:
  ParseExit error(const std::string& message) const {
    return ParseExit{usage_error(message, command_usage(program_, command_)), true, 2};
  }

  ParseExit unexpected_argument(std::string_view arg) const {
    return error("unexpected argument " + quoted(arg) + " found");
  }

  // Conflicts are reported for the earliest option on the command line, with
  // the earliest of its partners; then missing requirements.
  std::optional<ParseExit> check_relations() const {
    // The outer loop fixes the option named first and the inner one its partner. Relations are
    // matched in both directions, so `--run-id 9 --run 3` names --run-id first whichever way the
    // grammar states the conflict.
    for (const OptionSpec* option : given_) {
      for (const OptionSpec* other : given_) {
        for (const auto& relation : command_.relations) {
          if (relation.kind != RelationKind::conflicts) continue;
          if ((relation.first == option->long_name && relation.second == other->long_name) ||
              (relation.second == option->long_name && relation.first == other->long_name)) {
            return error("the argument '" + option_display(*option) + "' cannot be used with '" +
                         option_display(*other) + "'");
          }
        }
      }
    }
    for (const auto& relation : command_.relations) {
      if (relation.kind == RelationKind::needs && matches_.has(relation.first) && !matches_.has(relation.second)) {
        return error("the following required arguments were not provided:\n  " +
                     option_display(option_named(command_, relation.second)));
      }
    }
    return std::nullopt;
  }

  const CommandSpec& command_;
  std::string program_;
  Matches matches_;
  std::vector<const OptionSpec*> given_;
  bool end_of_options_ = false;
};

// Handles what follows `help`, starting at index 2. A help option wins over a command already
// named, so `help status -h` shows the help of help itself.
ParseOutcome parse_help_command(const Grammar& grammar, const std::string& program,
                                const std::vector<std::string>& args) {
  const auto error = [&](const std::string& message) {
    return ParseExit{usage_error(message, help_command_usage(program)), true, 2};
  };
  const CommandSpec* command = nullptr;
  bool help_named = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == kHelpLong || arg == kHelpShort) return ParseExit{help_command_help(grammar, program), false, 0};
    if (starts_with_dash(arg) || command != nullptr || help_named) {
      return error("unexpected argument " + quoted(arg) + " found");
    }
    if (arg == "help") {
      // Noted rather than answered at once, so that a further argument, as in `help help logs`, is
      // still refused.
      help_named = true;
      continue;
    }
    command = find_command(grammar, arg);
    if (command == nullptr) return error("unrecognized subcommand " + quoted(arg));
  }
  if (help_named) return ParseExit{help_command_help(grammar, program), false, 0};
  if (command != nullptr) return ParseExit{command_help(*command, program), false, 0};
  return ParseExit{top_help(grammar, program), false, 0};
}

}  // namespace

ParseOutcome parse_command_line(const Grammar& grammar, const std::vector<std::string>& args) {
  const std::string program = program_name(args);
  // The same text as `--help`, but treated as a failure: error stream and status 2.
  if (args.size() < 2) return ParseExit{top_help(grammar, program), true, 2};
  const std::string_view first = args[1];
  if (first == kHelpLong || first == kHelpShort) return ParseExit{top_help(grammar, program), false, 0};
  // Tested before the grammar lookup, so a grammar command called "help" could not be reached.
  if (first == "help") return parse_help_command(grammar, program, args);
  if (starts_with_dash(first)) {
    return ParseExit{usage_error("unexpected argument " + quoted(first) + " found", top_usage(program)), true, 2};
  }
  const CommandSpec* command = find_command(grammar, first);
  if (command == nullptr) {
    return ParseExit{usage_error("unrecognized subcommand " + quoted(first), top_usage(program)), true, 2};
  }
  return CommandParser(*command, program).parse(args, 2);
}

ParseOutcome parse_command_line(const std::vector<std::string>& args) {
  return parse_command_line(ci_grammar(), args);
}

}  // namespace vask::cli
