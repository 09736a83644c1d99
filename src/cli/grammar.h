#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli.h"

// The command line of the tool, declared as data: what the parser accepts,
// what the help screens show, and how a parsed command becomes its record.
namespace vask::cli {

enum class ValueKind {
  flag,              // present or not; takes no value
  text,              // must be valid UTF-8
  path,              // native bytes, taken as typed
  signed_integer,    // decimal i64, optional leading "+" or "-"
  unsigned_integer,  // decimal u64, optional leading "+"
};

// An inclusive range of an unsigned value, shown as "min..=max".
struct Range {
  std::uint64_t min;
  std::uint64_t max;
};

struct OptionSpec {
  std::string_view long_name;               // without the leading "--"; also its key in Matches
  char short_name = 0;                      // 0: none
  std::vector<std::string_view> hidden_aliases;  // long names accepted, never shown
  std::string_view value_name;              // empty for flags
  ValueKind kind = ValueKind::flag;
  std::optional<Range> range;
  std::optional<std::string_view> default_value;  // parsed like a typed value
  std::string_view help;
};

enum class RelationKind {
  conflicts,  // the two options may not both be given
  needs,      // the first option cannot be given without the second
};

struct Relation {
  RelationKind kind;
  std::string_view first;   // long names
  std::string_view second;
};

// A parsed option value.
using Value = std::variant<bool, std::string, std::int64_t, std::uint64_t>;

// The values of one parsed command, defaults included, keyed by long name.
class Matches {
 public:
  void set(std::string_view id, Value value) { values_[std::string(id)] = std::move(value); }
  bool has(std::string_view id) const { return values_.count(std::string(id)) != 0; }

  bool flag(std::string_view id) const;
  std::optional<std::string> text(std::string_view id) const;
  std::optional<std::int64_t> signed_integer(std::string_view id) const;
  std::optional<std::uint64_t> unsigned_integer(std::string_view id) const;

 private:
  std::map<std::string, Value> values_;
};

struct CommandSpec {
  std::string_view name;
  std::vector<std::string_view> hidden_aliases;
  std::vector<OptionSpec> options;  // in help order
  std::vector<Relation> relations;
  // Turns the values of a successful parse into the command's record.
  Cli (*build)(const Matches&) = nullptr;
};

struct Grammar {
  std::string_view about;
  std::vector<CommandSpec> commands;  // in help order
  std::string_view help_command_about;
};

// The grammar of the tool.
const Grammar& ci_grammar();

}  // namespace vask::cli
