/*
 * Ties each parsed command type to the function that carries it out. command_bodies() supplies the
 * real table, and dispatch() picks the entry by the type held in cli.command.
 */
#include "main/dispatch.h"

#include "artifacts/download.h"
#include "environments/list_environments.h"
#include "logs/run_logs.h"
#include "status/run_status.h"

namespace vask {

const Commands& command_bodies() {
  static const Commands commands{
      .status = status::run_status,
      .logs = logs::run_logs,
      .download = artifacts::download_artifacts,
      .environments = environments::list_environments,
  };
  return commands;
}

Result<void> dispatch(const cli::Cli& cli, command::CommandEnv& env, const Commands& commands) {
  // std::visit needs an overload for each type the variant can hold, so a new command type does
  // not compile until it is handled here.
  struct {
    command::CommandEnv& env;
    const Commands& commands;
    Result<void> operator()(const cli::Status& options) { return commands.status(options, env); }
    Result<void> operator()(const cli::Logs& options) { return commands.logs(options, env); }
    Result<void> operator()(const cli::Download& options) { return commands.download(options, env); }
    Result<void> operator()(const cli::Environments& options) { return commands.environments(options, env); }
  } run{env, commands};
  return std::visit(run, cli.command);
}

}  // namespace vask
