#include "main/entry.h"

#include <optional>
#include <utility>

#include "api/ci_client.h"
#include "cli/failure_report.h"
#include "cli/parser.h"
#include "command/command_env.h"
#include "context/credentials.h"

namespace vask {
namespace {

// Once standard output has failed, that failure is the program's outcome:
// whatever else went wrong later came from writing into the void. Returns
// the exit status, or nothing while the output is intact.
std::optional<int> report_lost_output(const ProgramEnv& env) {
  env.streams.out.flush();
  if (env.streams.out) return std::nullopt;
  std::optional<platform::WriteFailure> failure;
  if (env.out_failure) failure = env.out_failure();
  if (failure && !failure->reader_gone) {
    env.streams.err << failure->text << '\n';
    env.streams.err.flush();
  }
  return 1;
}

}  // namespace

int run_program(ProgramEnv& env) { return run_program(env, command_bodies()); }

int run_program(ProgramEnv& env, const Commands& commands) {
  // Help and usage errors end here, before standard input is read or
  // anything is built; they are never reported as JSON.
  cli::ParseOutcome parsed = cli::parse_command_line(env.args);
  if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
    std::ostream& stream = exit->to_error_stream ? env.streams.err : env.streams.out;
    stream << exit->text;
    stream.flush();
    if (auto lost = report_lost_output(env)) return *lost;
    return exit->status;
  }
  const cli::Cli& command_line = std::get<cli::Cli>(parsed);
  const bool json_mode = cli::json_error_mode(env.args);
  const auto fail = [&](const CiError& error) {
    const int status = cli::report_failure(error, json_mode, env.streams.out, env.streams.err);
    // The error document itself may be what could not be written.
    return report_lost_output(env).value_or(status);
  };

  Result<std::string> token = context::read_credentials(env.read_input);
  if (!token) return fail(token.error());

  Result<std::unique_ptr<api::HttpTransport>> transport = env.make_transport();
  if (!transport) return fail(transport.error());
  Result<api::CiClient> client =
      api::CiClient::create(std::move(token).value(), env.api_base_url, std::move(transport).value());
  if (!client) return fail(client.error());

  command::CommandEnv command_env{
      .client = *client,
      .streams = env.streams,
      .clock = env.clock,
      .repository = env.repository,
  };
  Result<void> outcome = dispatch(command_line, command_env, commands);
  if (auto lost = report_lost_output(env)) return *lost;
  if (!outcome) return fail(outcome.error());
  return 0;
}

}  // namespace vask
