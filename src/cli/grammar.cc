/*
 * Defines the tool's commands and options as one table and turns parsed values into command
 * records. Option chains build the specs, make_grammar assembles them into commands, and each
 * command carries a pointer to the build function that reads a Matches into its record. Option
 * names are the link between the two halves: a name declared in the table is the key the build
 * function looks up, so both must change together.
 */
#include "cli/grammar.h"

namespace vask::cli {

// An absent flag reads as false. Asking for an id that holds another type makes std::get throw
// std::bad_variant_access, so the accessor must fit the option's declared kind; the same goes for
// the accessors below.
bool Matches::flag(std::string_view id) const {
  auto it = values_.find(std::string(id));
  return it != values_.end() && std::get<bool>(it->second);
}

// nullopt means that the option was not given and has no default, which differs from an empty
// string given as the value.
std::optional<std::string> Matches::text(std::string_view id) const {
  auto it = values_.find(std::string(id));
  if (it == values_.end()) return std::nullopt;
  return std::get<std::string>(it->second);
}

std::optional<std::int64_t> Matches::signed_integer(std::string_view id) const {
  auto it = values_.find(std::string(id));
  if (it == values_.end()) return std::nullopt;
  return std::get<std::int64_t>(it->second);
}

std::optional<std::uint64_t> Matches::unsigned_integer(std::string_view id) const {
  auto it = values_.find(std::string(id));
  if (it == values_.end()) return std::nullopt;
  return std::get<std::uint64_t>(it->second);
}

namespace {

// Declares one option; the chained setters keep each table row to one line.
class Option {
 public:
  // The spec keeps string views, not copies, so names, help and defaults must outlive the grammar.
  // String literals do.
  explicit Option(std::string_view long_name) { spec_.long_name = long_name; }

  Option& value(std::string_view value_name, ValueKind kind) {
    spec_.value_name = value_name;
    spec_.kind = kind;
    return *this;
  }
  Option& short_name(char name) {
    spec_.short_name = name;
    return *this;
  }
  Option& hidden_alias(std::string_view name) {
    spec_.hidden_aliases.push_back(name);
    return *this;
  }
  Option& range(std::uint64_t min, std::uint64_t max) {
    spec_.range = Range{min, max};
    return *this;
  }
  Option& default_value(std::string_view text) {
    spec_.default_value = text;
    return *this;
  }
  Option& help(std::string_view text) {
    spec_.help = text;
    return *this;
  }
  // Left implicit so that a chain of setters can stand directly in a braced list of OptionSpec.
  operator OptionSpec() const { return spec_; }

 private:
  OptionSpec spec_;
};

// The repository and run selection, first in every command that has one.
std::vector<OptionSpec> with_run_group(std::vector<OptionSpec> own) {
  // The order here is the order on the help screen, so the shared options come before the
  // command's own.
  std::vector<OptionSpec> all = {
      Option("repo").short_name('r').value("REPO", ValueKind::text),
      Option("run").value("RUN", ValueKind::signed_integer).help("Forgejo画面に表示されるリポジトリ内の実行番号"),
      Option("run-id").value("RUN_ID", ValueKind::signed_integer).help("API内部IDを明示して指定する場合だけ使用"),
  };
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// Shared by the three commands that use with_run_group. Both names must be declared in the
// command's options.
const Relation kRunConflict{RelationKind::conflicts, "run", "run-id"};

Run build_run(const Matches& m) {
  Run run;
  run.repo = m.text("repo");
  run.run = m.signed_integer("run");
  run.run_id = m.signed_integer("run-id");
  return run;
}

Cli build_status(const Matches& m) {
  Status status;
  status.run = build_run(m);
  status.json = m.flag("json");
  status.watch = m.flag("watch");
  // Dereferenced without a check, because the table gives interval and timeout defaults and the
  // parser fills those in. Removing a default there would make this undefined behaviour.
  status.interval = *m.unsigned_integer("interval");
  status.timeout = *m.unsigned_integer("timeout");
  return Cli{status};
}

Cli build_logs(const Matches& m) {
  Logs logs;
  logs.run = build_run(m);
  // Left unset when no job was named; unlike tail and timeout, job has no default.
  logs.job = m.signed_integer("job");
  logs.tail = *m.unsigned_integer("tail");
  logs.json = m.flag("json");
  logs.follow = m.flag("follow");
  logs.output = m.text("output");
  logs.timeout = *m.unsigned_integer("timeout");
  return Cli{logs};
}

Cli build_download(const Matches& m) {
  Download download;
  download.run = build_run(m);
  download.artifact = m.text("artifact");
  // Relies on the "." default in the same way; artifact has none and stays optional.
  download.dir = *m.text("dir");
  download.json = m.flag("json");
  download.clobber = m.flag("clobber");
  return Cli{download};
}

Cli build_environments(const Matches& m) {
  Environments environments;
  environments.json = m.flag("json");
  return Cli{environments};
}

CommandSpec command(std::string_view name, std::vector<OptionSpec> options, std::vector<Relation> relations,
                    Cli (*build)(const Matches&)) {
  CommandSpec spec;
  spec.name = name;
  spec.options = std::move(options);
  spec.relations = std::move(relations);
  spec.build = build;
  return spec;
}

Grammar make_grammar() {
  // Both limits are inclusive, so an interval of 2 or 60 is accepted and 1 or 61 is not. Defaults
  // are written as text because they are parsed like typed values, and they must lie within their
  // own range.
  CommandSpec status = command("status",
                               with_run_group({
                                   Option("json"),
                                   Option("watch"),
                                   Option("interval")
                                       .value("INTERVAL", ValueKind::unsigned_integer)
                                       .range(2, 60)
                                       .default_value("5"),
                                   Option("timeout")
                                       .value("TIMEOUT", ValueKind::unsigned_integer)
                                       .range(1, 86400)
                                       .default_value("1800"),
                               }),
                               {kRunConflict}, build_status);
  // An output path rules out follow and json and requires a job. The job alone is fine without an
  // output path, since `needs` works in one direction.
  CommandSpec logs = command(
      "logs",
      with_run_group({
          Option("job").value("JOB", ValueKind::signed_integer),
          Option("tail").value("TAIL", ValueKind::unsigned_integer).range(1, 10000).default_value("1000"),
          Option("json"),
          Option("follow"),
          Option("output").value("OUTPUT", ValueKind::path).help("指定ジョブの全ログをファイルへ保存します（最大512MiB）"),
          // Unlike the status limit, any value is taken here, 0 included.
          Option("timeout").value("TIMEOUT", ValueKind::unsigned_integer).default_value("1800"),
      }),
      {
          kRunConflict,
          {RelationKind::conflicts, "output", "follow"},
          {RelationKind::conflicts, "output", "json"},
          {RelationKind::needs, "output", "job"},
      },
      build_logs);
  // The hidden alias lets --name be typed for --artifact; build_download still reads the value
  // under "artifact".
  CommandSpec download = command("download",
                                 with_run_group({
                                     Option("artifact").value("ARTIFACT", ValueKind::text).hidden_alias("name"),
                                     Option("dir").value("DIR", ValueKind::path).default_value("."),
                                     Option("json"),
                                     Option("clobber"),
                                 }),
                                 {kRunConflict}, build_download);
  // This command takes no run selection, so it has neither the shared options nor their conflict.
  CommandSpec environments = command("environments", {Option("json")}, {}, build_environments);
  environments.hidden_aliases = {"envs"};

  Grammar grammar;
  grammar.about = "CIの状態・ログ・成果物・対応環境を取得します";
  // The braced list copies the specs, so changes such as the alias above must be made before this
  // line.
  grammar.commands = {status, logs, download, environments};
  grammar.help_command_about = "Print this message or the help of the given subcommand";
  return grammar;
}

}  // namespace

const Grammar& ci_grammar() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // Initialization of a local static is thread-safe.
  static const Grammar grammar = make_grammar();
  return grammar;
}

}  // namespace vask::cli
