/*
 * Runs the start-up sequence of run_program without a process, a network or real standard streams,
 * and checks the exit status, both outputs and how far the sequence got. Harness builds a
 * ProgramEnv from string streams and fakes and counts input reads and transports made. Recorder
 * replaces the command bodies where a test only asks which one ran; other tests pass their own
 * bodies to inspect the CommandEnv or to fail in a chosen way. The counters prove the order of
 * steps: usage errors stop before input is read, and bad credentials before a transport is made.
 */
#include "main/entry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "api/ci_client.h"
#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/fake_repository.h"
#include "support/scripted_client.h"
#include "support/flush_recorder.h"

namespace vask {
namespace {

constexpr const char* kBase = testing::kTestApiBase;
// Valid credentials by default, so a test that is not about them gets past that step. The token
// comes back in the Authorization header as "Bearer tok-1".
const char kCredentials[] = "{\"token\":\"tok-1\"}\n";

// One program run against string streams, scripted standard input and a
// fake transport; records what the start-up sequence asked of its world.
struct Harness {
  std::ostringstream out;
  std::ostringstream err;
  testing::FakeClock clock;
  std::string input = kCredentials;
  int input_reads = 0;
  int transports_made = 0;
  // When set, make_transport returns this error instead of a transport.
  std::optional<CiError> transport_failure;
  std::string api_base_url = kBase;
  // Null until make_transport has run, and dangling once run() returns, because the client that
  // owns the transport is a local of run_program. Read it only from inside a command body.
  testing::FakeHttpTransport* transport = nullptr;  // owned by the client once made
  std::deque<testing::ScriptedResponse> script;
  testing::FakeRepository repository;
  // In place of `out` when set, with what its failure is.
  std::ostream* broken_out = nullptr;
  // Handed to the program on request; with nothing set, a broken output ends it with status 1 and
  // no message.
  std::optional<platform::WriteFailure> out_failure;

  // Uses the real command bodies unless the test passes others. Set the other members first, since
  // the environment is built from them here.
  int run(std::vector<std::string> args, const Commands& commands = command_bodies()) {
    ProgramEnv env{
        .args = std::move(args),
        .read_input =
            [this](std::size_t limit) -> Result<std::string> {
          ++input_reads;
          // Keeps to the read_input contract of at most `limit` bytes; shorter input is returned
          // whole.
          return input.substr(0, limit);
        },
        .streams =
            {
                .out = broken_out != nullptr ? *broken_out : out,
                .err = err,
                .err_is_terminal = true,
            },
        .out_failure = [this] { return out_failure; },
        .clock = clock,
        .make_transport = [this]() -> Result<std::unique_ptr<api::HttpTransport>> {
          // Counted before the failure check, so a refused attempt counts as well.
          ++transports_made;
          if (transport_failure) return *transport_failure;
          auto made = std::make_unique<testing::FakeHttpTransport>(script);
          // The raw pointer has to be taken before the move below empties `made`.
          transport = made.get();
          return std::unique_ptr<api::HttpTransport>(std::move(made));
        },
        .repository = repository,
        .api_base_url = api_base_url,
    };
    return run_program(env, commands);
  }
};

// Commands that only note which body ran, with what.
struct Recorder {
  std::vector<std::string> ran;
  // The returned functions hold `this`, so the Recorder must outlive the run that uses them.
  Commands commands() {
    return {
        .status = [this](const cli::Status& s,
                         command::CommandEnv&) -> Result<void> {
          ran.push_back("status interval=" + std::to_string(s.interval));
          return success();
        },
        .logs = [this](const cli::Logs& l, command::CommandEnv&) -> Result<void> {
          // An absent output is noted as "-", which keeps it apart from a given file name.
          ran.push_back("logs tail=" + std::to_string(l.tail) + " output=" + l.output.value_or("-"));
          return success();
        },
        .download = [this](const cli::Download& d,
                           command::CommandEnv&) -> Result<void> {
          ran.push_back("download dir=" + d.dir);
          return success();
        },
        .environments = [this](const cli::Environments& e,
                               command::CommandEnv&) -> Result<void> {
          ran.push_back("environments json=" + std::to_string(e.json));
          return success();
        },
    };
  }
};

TEST(RunProgram, HelpAndUsageErrorsEndBeforeInputIsReadOrAnythingIsBuilt) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_start;
    std::string err;
  };
  // The last two rows carry --json and still expect plain text, because usage errors return before
  // the JSON error mode is looked at.
  const Case cases[] = {
      {{"vask-ci", "status", "--help"}, 0, "Usage: vask-ci status [OPTIONS]\n", ""},
      {{"vask-ci", "status", "--json", "--json"},
       2,
       "",
       "error: the argument '--json' cannot be used multiple times\n\nUsage: vask-ci status [OPTIONS]\n\n"
       "For more information, try '--help'.\n"},
      {{"vask-ci", "--json", "status"},
       2,
       "",
       "error: unexpected argument '--json' found\n\nUsage: vask-ci <COMMAND>\n\nFor more information, try '--help'.\n"},
  };
  for (const auto& c : cases) {
    Harness h;
    Recorder recorder;
    EXPECT_EQ(h.run(c.args, recorder.commands()), c.status);
    EXPECT_TRUE(h.out.str().starts_with(c.out_start)) << h.out.str();
    // Every string starts with the empty string, so the prefix check above proves nothing for rows
    // that expect no output; this one does.
    if (c.out_start.empty()) EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(h.err.str(), c.err);
    EXPECT_EQ(h.input_reads, 0);
    EXPECT_EQ(h.transports_made, 0);
    EXPECT_TRUE(recorder.ran.empty());
  }

  // With no command at all the help text goes to standard error and the status is 2, unlike a
  // requested --help, which goes to standard output with 0.
  Harness h;
  EXPECT_EQ(h.run({"vask-ci"}), 2);
  EXPECT_EQ(h.out.str(), "");
  EXPECT_TRUE(h.err.str().starts_with("CIの状態・ログ・成果物・対応環境を取得します\n\nUsage: vask-ci <COMMAND>\n"));
  EXPECT_EQ(h.input_reads, 0);
}

TEST(RunProgram, ReportsBadCredentialsAsTextOrJsonWithoutBuildingTheTransport) {
  const char kMessage[] = "CLIから認証情報を受け取れませんでした";
  const std::string kDocument =
      R"({"error":{"code":"ci_request_failed","message":"CLIから認証情報を受け取れませんでした"},"schema_version":1})"
      "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // JSON mode follows the flag itself, not the mere text: in --repo=--json it is the value of
  // another option, so the error stays plain. In the last row "--json" stands in the place of
  // argv[0]. The parser still runs envs, but json_error_mode gets the whole argument list and the
  // error comes out as JSON.
  const Case cases[] = {
      {{"vask-ci", "status", "--json"}, kDocument, ""},
      {{"vask-ci", "status"}, "", std::string(kMessage) + "\n"},
      {{"vask-ci", "status", "--repo=--json"}, "", std::string(kMessage) + "\n"},
      {{"vask-ci", "environments"}, "", std::string(kMessage) + "\n"},
      {{"--json", "envs"}, kDocument, ""},
  };
  for (const auto& c : cases) {
    Harness h;
    // Empty input holds no credentials. It is still read once, as the counter below shows, and the
    // sequence stops there.
    h.input = "";
    Recorder recorder;
    EXPECT_EQ(h.run(c.args, recorder.commands()), 1);
    EXPECT_EQ(h.out.str(), c.out);
    EXPECT_EQ(h.err.str(), c.err);
    EXPECT_EQ(h.input_reads, 1);
    EXPECT_EQ(h.transports_made, 0);
    EXPECT_TRUE(recorder.ran.empty());
  }
}

TEST(RunProgram, ReportsTransportAndClientFailuresWithTheirOwnDescription) {
  {
    Harness h;
    // The message has quotes and a line break to show both forms: escaped inside the JSON
    // document, unchanged as plain text.
    h.transport_failure = CiError{"proxy \"p\" refused\nretry later", {}};
    EXPECT_EQ(h.run({"vask-ci", "logs", "--json"}), 1);
    EXPECT_EQ(h.out.str(),
              R"({"error":{"code":"ci_request_failed","message":"proxy \"p\" refused\nretry later"},"schema_version":1})"
              "\n");
    EXPECT_EQ(h.err.str(), "");
  }
  {
    Harness h;
    h.transport_failure = CiError{"proxy \"p\" refused\nretry later", {}};
    EXPECT_EQ(h.run({"vask-ci", "logs"}), 1);
    EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(h.err.str(), "proxy \"p\" refused\nretry later\n");
  }
  {
    Harness h;
    h.api_base_url = "not a url";
    Recorder recorder;
    EXPECT_EQ(h.run({"vask-ci", "status"}, recorder.commands()), 1);
    // Asks the client itself for the expected error, so the test does not depend on its wording.
    // The null transport is enough, as the bad URL alone must make create() fail.
    Result<api::CiClient> expected = api::CiClient::create("t", "not a url", nullptr);
    ASSERT_FALSE(expected.ok());
    EXPECT_EQ(h.err.str(), expected.error().message + "\n");
    EXPECT_EQ(h.out.str(), "");
    EXPECT_TRUE(recorder.ran.empty());
  }
}

TEST(RunProgram, RunsExactlyTheNamedCommand) {
  // Options left out show the parser's defaults, such as tail=1000, and envs leads to the same
  // body as environments.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"vask-ci", "status", "--interval", "7"}, "status interval=7"},
      {{"vask-ci", "logs", "--tail", "3"}, "logs tail=3 output=-"},
      {{"vask-ci", "logs", "--follow"}, "logs tail=1000 output=-"},
      {{"vask-ci", "logs", "--job", "2", "--output", "a.log"}, "logs tail=1000 output=a.log"},
      {{"vask-ci", "download", "--dir", "d"}, "download dir=d"},
      {{"vask-ci", "environments"}, "environments json=0"},
      {{"vask-ci", "envs", "--json"}, "environments json=1"},
  };
  for (const auto& [args, ran] : cases) {
    Harness h;
    Recorder recorder;
    EXPECT_EQ(h.run(args, recorder.commands()), 0);
    // Comparing the whole list also rules out a second body having run.
    EXPECT_EQ(recorder.ran, std::vector<std::string>{ran});
    EXPECT_EQ(h.transports_made, 1);
    EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(h.err.str(), "");
  }
}

// Every command finds its repository before it looks at the run, job or
// output it was given: a repository that cannot be found is what is reported,
// whatever else is wrong, and nothing is requested.
TEST(RunProgram, TheRepositoryIsResolvedBeforeABadNumberIsReported) {
  const std::string kNoRepository = "リポジトリを -r owner/repo で指定してください\n";
  const std::string kBadSlug = "リポジトリ名は owner/repo で指定してください\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"vask-ci", "status", "--run", "0"}, kNoRepository},
      {{"vask-ci", "status", "-r", "a/b/c", "--run-id", "0"}, kBadSlug},
      {{"vask-ci", "logs", "--run", "0", "--job", "0"}, kNoRepository},
      {{"vask-ci", "logs", "-r", "a/b/c", "--job", "0"}, kBadSlug},
      {{"vask-ci", "logs", "--job", "0", "--output", "never.log"}, kNoRepository},
      {{"vask-ci", "download", "--run", "0", "--dir", "never"}, kNoRepository},
  };
  // These runs use the real command bodies. Most rows pair a missing or malformed repository with
  // a zero run or job number, and the expected text names the repository problem alone.
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(args[1]);
    Harness h;
    EXPECT_EQ(h.run(args), 1);
    EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(h.err.str(), err);
    // The repository is asked for exactly once, also when the -r value is malformed.
    EXPECT_EQ(h.repository.asked, 1);
  }
}

TEST(RunProgram, LendsTheCommandAClientWithTheTokenAndTheProgramsWorld) {
  Harness h;
  h.script.push_back(testing::json_response(std::string(kBase) + "status?repo=o%2Fr", R"({"schema_version":1})"));
  // Only status is filled in. The other entries are empty std::function objects, and calling one
  // would throw.
  Commands commands;
  commands.status = [&](const cli::Status& options, command::CommandEnv& env) -> Result<void> {
    // Comparing addresses proves that the command gets the very clock of the program, not a copy;
    // the repository is checked the same way.
    EXPECT_EQ(&env.clock, &h.clock);
    EXPECT_TRUE(env.streams.err_is_terminal);
    EXPECT_EQ(&env.repository, &h.repository);
    auto doc = env.client.get_json("status", {{"repo", *options.run.repo}});
    if (!doc) return doc.error();
    env.streams.out << "got " << doc->dump() << "\n";
    // The transport belongs to the client, which lives only as long as the
    // command runs: what it was sent is checked here.
    EXPECT_NE(h.transport, nullptr);
    // EXPECT_NE records a null pointer but goes on, and ASSERT_NE cannot be used in a function
    // that returns a value, so the checks below need their own guard. The same holds for the empty
    // request list.
    if (h.transport != nullptr) {
      EXPECT_EQ(h.transport->requests().size(), 1u);
      if (!h.transport->requests().empty()) {
        EXPECT_EQ(h.transport->requests()[0].authorization, "Bearer tok-1");
      }
      // Nothing left over means that the scripted answer was really used.
      EXPECT_TRUE(h.transport->unused().empty());
    }
    return success();
  };
  EXPECT_EQ(h.run({"vask-ci", "status", "-r", "o/r"}, commands), 0);
  EXPECT_EQ(h.out.str(), "got {\"schema_version\":1}\n");
  EXPECT_EQ(h.err.str(), "");
}

TEST(RunProgram, AFailedCommandLeavesItsOutputAndIsReportedAfterIt) {
  Commands commands;
  commands.environments = [](const cli::Environments&, command::CommandEnv& env) -> Result<void> {
    env.streams.out << "partial\n";
    // The second member, "deadline", shows up in neither form of the report: the JSON document
    // below still has the code ci_request_failed.
    return CiError{"待機時間の上限に達しました。ジョブは停止していません", "deadline"};
  };
  {
    Harness h;
    EXPECT_EQ(h.run({"vask-ci", "environments"}, commands), 1);
    EXPECT_EQ(h.out.str(), "partial\n");
    EXPECT_EQ(h.err.str(), "待機時間の上限に達しました。ジョブは停止していません\n");
  }
  {
    // In JSON mode the error document follows the partial output on the same stream, so standard
    // output as a whole is not one JSON document.
    Harness h;
    EXPECT_EQ(h.run({"vask-ci", "environments", "--json"}, commands), 1);
    EXPECT_EQ(h.out.str(),
              "partial\n"
              R"({"error":{"code":"ci_request_failed","message":"待機時間の上限に達しました。ジョブは停止していません"},"schema_version":1})"
              "\n");
    EXPECT_EQ(h.err.str(), "");
  }
}

TEST(RunProgram, OutputThatCannotBeWrittenFailsWithTheSystemsTextOnStandardErrorOrQuietly) {
  // The two kinds of failure differ in what the user sees: the text of the first is printed, while
  // a reader that went away ends the program without a message.
  const platform::WriteFailure kFull{.reader_gone = false, .text = "No space left on device (os error 28)"};
  const platform::WriteFailure kGone{.reader_gone = true, .text = "Broken pipe (os error 32)"};
  Commands commands;
  // Returns success, so the status 1 expected below can come only from the lost output.
  commands.environments = [](const cli::Environments&, command::CommandEnv& env) -> Result<void> {
    env.streams.out << "利用可能\n";
    return success();
  };
  // Fails with a message of its own that no row expects: the output is checked before the
  // command's error, and the system's text takes its place.
  commands.status = [](const cli::Status&, command::CommandEnv& env) -> Result<void> {
    env.streams.out << "partial\n";
    return CiError{"待機時間の上限に達しました。ジョブは停止していません", {}};
  };
  struct Case {
    std::vector<std::string> args;
    platform::WriteFailure failure;
    std::string err;
  };
  // Whatever the command returned, in JSON error mode too (the error
  // document cannot reach a broken output), for help as for the commands,
  // and also when the credentials failed before any command ran.
  const Case cases[] = {
      {{"vask-ci", "environments"}, kFull, "No space left on device (os error 28)\n"},
      {{"vask-ci", "environments", "--json"}, kFull, "No space left on device (os error 28)\n"},
      {{"vask-ci", "environments"}, kGone, ""},
      {{"vask-ci", "status"}, kFull, "No space left on device (os error 28)\n"},
      {{"vask-ci", "status", "--json"}, kFull, "No space left on device (os error 28)\n"},
      {{"vask-ci", "status", "--json"}, kGone, ""},
      {{"vask-ci", "--help"}, kFull, "No space left on device (os error 28)\n"},
      {{"vask-ci", "logs", "--help"}, kGone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.failure.text);
    Harness h;
    testing::FlushRecorder buffer(1);
    std::ostream broken(&buffer);
    h.broken_out = &broken;
    h.out_failure = c.failure;
    EXPECT_EQ(h.run(c.args, commands), 1);
    EXPECT_EQ(h.err.str(), c.err);
    // Nothing got through to the far side of the broken stream, not even the error document.
    EXPECT_TRUE(buffer.flushed.empty());
  }

  // Here the failure comes from the credentials. The error document is written to the broken
  // stream first, and only the check after it finds the loss and prints the system's text instead.
  Harness h;
  h.input = "";
  testing::FlushRecorder buffer(1);
  std::ostream broken(&buffer);
  h.broken_out = &broken;
  h.out_failure = kFull;
  EXPECT_EQ(h.run({"vask-ci", "status", "--json"}), 1);
  EXPECT_EQ(h.err.str(), "No space left on device (os error 28)\n");
  EXPECT_EQ(h.transports_made, 0);
}

// A command that stops because its output was lost ends with a failure of
// no words of its own; what the user reads is the system's text.
TEST(RunProgram, ACommandStoppedByLostOutputIsReportedWithTheSystemsText) {
  Harness h;
  testing::FlushRecorder buffer(1);
  std::ostream broken(&buffer);
  h.broken_out = &broken;
  h.out_failure = platform::WriteFailure{.reader_gone = false, .text = "Input/output error (os error 5)"};
  bool stopped = false;
  Commands commands;
  commands.environments = [&](const cli::Environments&, command::CommandEnv& env) -> Result<void> {
    // The flush forces the write to fail now, so that output_written has a failure to find.
    env.streams.out << "x\n" << std::flush;
    auto written = command::output_written(env);
    // Recorded separately because the exit status would be 1 for the lost output even if the
    // command had not noticed it.
    stopped = !written;
    return written;
  };
  EXPECT_EQ(h.run({"vask-ci", "envs"}, commands), 1);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(h.err.str(), "Input/output error (os error 5)\n");
}

}  // namespace
}  // namespace vask
