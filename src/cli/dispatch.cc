/*
 * Connects a parsed command line to the function that carries it out. dispatch visits the variant
 * in Cli and calls the matching entry of the Commands table it was handed, which is either the
 * real table from command_bodies or a substitute.
 */
#include "cli/dispatch.h"

#include "artifacts/download.h"
#include "environments/list_environments.h"
#include "logs/follow_logs.h"
#include "logs/save_full_log.h"
#include "status/watch_status.h"

namespace vask::cli {

const Commands& command_bodies() {
  static const Commands commands{
      .status = status::watch_status,
      .follow_logs = logs::follow_logs,
      .save_full_log = logs::save_full_log,
      .download = artifacts::download_artifacts,
      .environments = environments::list_environments,
  };
  return commands;
}

Result<void> dispatch(const Cli& cli, CommandEnv& env, const Commands& commands) {
  // std::visit needs an overload for every alternative, so a subcommand added to Cli without one
  // here fails to compile.
  struct {
    CommandEnv& env;
    const Commands& commands;
    Result<void> operator()(const Status& options) { return commands.status(options, env); }
    Result<void> operator()(const Logs& options) {
      // Tests whether a path is present, not its content, so an empty path still selects
      // save_full_log.
      return options.output ? commands.save_full_log(options, env) : commands.follow_logs(options, env);
    }
    Result<void> operator()(const Download& options) { return commands.download(options, env); }
    Result<void> operator()(const Environments& options) { return commands.environments(options, env); }
  } run{env, commands};
  return std::visit(run, cli.command);
}

}  // namespace vask::cli
