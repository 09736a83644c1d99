#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// The records the command-line parser fills. The defaults of the options live
// in the grammar (cli/grammar.cc) alone: the parser fills every option that
// has one, so the commands never see an unset interval, timeout, tail or dir.
namespace vask::cli {

// Repository and run selection shared by status, logs and download.
struct Run {
  std::optional<std::string> repo;
  std::optional<std::int64_t> run;
  std::optional<std::int64_t> run_id;
};

struct Status {
  Run run;
  bool json = false;
  bool watch = false;
  std::uint64_t interval = 0;
  std::uint64_t timeout = 0;
};

struct Logs {
  Run run;
  std::optional<std::int64_t> job;
  std::uint64_t tail = 0;
  bool json = false;
  bool follow = false;
  std::optional<std::string> output;  // a native path, as typed
  std::uint64_t timeout = 0;
};

struct Download {
  Run run;
  std::optional<std::string> artifact;
  std::string dir;  // a native path, as typed
  bool json = false;
  bool clobber = false;
};

struct Environments {
  bool json = false;
};

// The parse result: exactly one subcommand.
struct Cli {
  std::variant<Status, Logs, Download, Environments> command;
};

}  // namespace vask::cli
