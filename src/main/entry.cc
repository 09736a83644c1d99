#include "main/entry.h"

#include <utility>

#include "api/ci_client.h"
#include "cli/command_env.h"
#include "cli/failure_report.h"
#include "cli/parser.h"
#include "context/credentials.h"

namespace vask {

int run_program(ProgramEnv& env) { return run_program(env, cli::command_bodies()); }

int run_program(ProgramEnv& env, const cli::Commands& commands) {
  // Help and usage errors end here, before standard input is read or
  // anything is built; they are never reported as JSON.
  cli::ParseOutcome parsed = cli::parse_command_line(env.args);
  if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
    std::ostream& stream = exit->to_error_stream ? env.err : env.out;
    stream << exit->text;
    stream.flush();
    return exit->status;
  }
  const cli::Cli& command_line = std::get<cli::Cli>(parsed);
  const bool json_mode = cli::json_error_mode(env.args);
  const auto fail = [&](const CiError& error) { return cli::report_failure(error, json_mode, env.out, env.err); };

  Result<std::string> token = context::read_credentials(env.read_input);
  if (!token) return fail(token.error());

  Result<std::unique_ptr<api::HttpTransport>> transport = env.make_transport();
  if (!transport) return fail(transport.error());
  Result<api::CiClient> client =
      api::CiClient::create(std::move(token).value(), env.api_base_url, std::move(transport).value());
  if (!client) return fail(client.error());

  cli::CommandEnv command_env{
      .client = *client,
      .out = env.out,
      .err = env.err,
      .err_is_terminal = env.err_is_terminal,
      .clock = env.clock,
      .service_host = env.service_host,
      .err_columns = env.err_columns,
  };
  Result<void> outcome = cli::dispatch(command_line, command_env, commands);
  env.out.flush();
  if (!outcome) return fail(outcome.error());
  return 0;
}

}  // namespace vask
