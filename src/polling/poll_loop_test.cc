// The loop shared by `status --watch` and `logs --follow`, driven through
// both commands: each case runs once per command with that command's own
// documents, period and time-limit message.
#include "polling/poll_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logs/show_logs.h"
#include "status/run_status.h"
#include "support/fake_clock.h"
#include "support/fake_http_transport.h"
#include "support/scripted_client.h"
#include "support/flush_recorder.h"
#include "support/parsed_options.h"

namespace vask::polling {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using testing::json_response;

constexpr const char* kBase = testing::kTestApiBase;

// The options a case gives on the command line; each command takes what
// applies to it, and what a case leaves out is the grammar's default.
struct Given {
  bool repeat = true;
  std::optional<std::uint64_t> interval;  // `status` only: `logs` polls every 5 seconds
  std::optional<std::uint64_t> timeout;
};

// `vask-ci <command> -r vask/app`, then `repeat_flag` if the case repeats
// and its time limit if it gives one.
std::vector<std::string> command_line(const char* command, const char* repeat_flag, const Given& given) {
  std::vector<std::string> words{command, "-r", "vask/app"};
  if (given.repeat) words.push_back(repeat_flag);
  if (given.timeout) words.insert(words.end(), {"--timeout", std::to_string(*given.timeout)});
  return words;
}

// One polling command, with documents that show how it prints.
struct Command {
  const char* name;
  std::string url;  // what every fetch asks for
  std::string running, running_text;  // an unfinished document, and how it shows first
  std::string done, done_text;        // a finished one, and how it shows after `running`
  const char* out_of_time;
  seconds (*period)(const Given&);
  // The greatest time limit the command line lets the command have.
  std::uint64_t greatest_timeout;
  Result<void> (*run)(const Given&, command::CommandEnv&);
};

const Command kStatus{
    .name = "status",
    .url = std::string(kBase) + "status?repo=vask%2Fapp",
    .running = R"({"schema_version":1,"reference":"app","phase":"building","status":"running","run_id":5})",
    .running_text = "app  ビルド中  (内部ID: 5)\n",
    .done = R"({"schema_version":1,"status":"success"})",
    .done_text = "CI  実行中  (内部ID: null)\n",
    .out_of_time = "待機時間の上限に達しました。ジョブは停止していません",
    // Without --interval, the default of 5 seconds.
    .period = [](const Given& s) { return seconds(s.interval.value_or(5)); },
    .greatest_timeout = 86400,
    .run = [](const Given& s, command::CommandEnv& env) {
      std::vector<std::string> words = command_line("status", "--watch", s);
      if (s.interval) words.insert(words.end(), {"--interval", std::to_string(*s.interval)});
      return status::run_status(testing::parsed_options<cli::Status>(words), env);
    },
};

const Command kLogs{
    .name = "logs",
    .url = std::string(kBase) + "logs?repo=vask%2Fapp&tail=1000",
    .running = R"({"schema_version":1,"jobs":[{"name":"a","job_id":1,"tail_lines":["x"]}]})",
    .running_text = "== a (job 1) ==\nx\n",
    .done = R"({"schema_version":1,"jobs":[{"name":"a","job_id":1,"tail_lines":["x"],"complete":true}]})",
    .done_text = "== a (job 1) ==\n",
    .out_of_time = "ログの待機時間が上限に達しました",
    .period = [](const Given&) { return seconds(5); },
    .greatest_timeout = std::numeric_limits<std::uint64_t>::max(),
    .run = [](const Given& s, command::CommandEnv& env) {
      return logs::show_logs(testing::parsed_options<cli::Logs>(command_line("logs", "--follow", s)), env);
    },
};

const Command* const kCommands[] = {&kStatus, &kLogs};

struct Harness : testing::CommandHarness {
  using CommandHarness::CommandHarness;
  Result<void> run(const Command& command, const Given& given) { return run_on(command, given, out, clock); }
  Result<void> run_on(const Command& command, const Given& given, std::ostream& stream, platform::Clock& with) {
    command::CommandEnv env = CommandHarness::env(stream, with);
    return command.run(given, env);
  }
};

std::deque<testing::ScriptedResponse> answers(const Command& command, std::vector<std::string> bodies) {
  std::deque<testing::ScriptedResponse> script;
  for (auto& body : bodies) script.push_back(json_response(command.url, std::move(body)));
  return script;
}

std::vector<microseconds> sleeps(std::size_t n, seconds period) { return std::vector<microseconds>(n, period); }

TEST(PollLoop, WithoutRepeatingMakesOnePassWhateverTheState) {
  for (const Command* c : kCommands) {
    Harness h(answers(*c, {c->running}));
    EXPECT_TRUE(h.run(*c, {.repeat = false}).ok()) << c->name;
    EXPECT_EQ(h.out.str(), c->running_text);
    EXPECT_TRUE(h.clock.sleeps().empty());
  }
}

TEST(PollLoop, GivesUpBetweenFetchesOnceTheTimeLimitHasPassed) {
  struct Case {
    const Command& command;
    std::optional<std::uint64_t> interval;
    std::uint64_t timeout;
    std::size_t fetches;
  };
  // status, timeout 1, interval 5: the first check comes before a second has
  // passed, so one sleep and a second fetch happen before the failure. A
  // check that lands exactly on the limit fails. logs with timeout 0 fails
  // right after the first document, without sleeping; with 12 it checks at
  // 0, 5, 10 and 15 s.
  const Case cases[] = {
      {kStatus, 5, 1, 2},           {kStatus, 5, 10, 3},           {kStatus, 2, 5, 4},
      {kLogs, std::nullopt, 0, 1}, {kLogs, std::nullopt, 10, 3}, {kLogs, std::nullopt, 12, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command.name) + " " + (c.interval ? std::to_string(*c.interval) : "-") + "/" +
                 std::to_string(c.timeout));
    Harness h(answers(c.command, std::vector<std::string>(c.fetches, c.command.running)));
    const Given given{.interval = c.interval, .timeout = c.timeout};
    auto result = h.run(c.command, given);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.command.out_of_time);
    EXPECT_EQ(h.out.str(), c.command.running_text);
    EXPECT_EQ(h.clock.sleeps(), sleeps(c.fetches - 1, c.command.period(given)));
  }
}

TEST(PollLoop, TimeSpentInAFetchCountsTowardsTheLimit) {
  // A fetch that takes 2 s against a 1 s limit: no sleep, the limit is hit
  // right after the first (printed) document.
  for (const Command* c : kCommands) {
    Harness h(answers(*c, {c->running}));
    struct SlowClock final : platform::Clock {
      testing::FakeClock& inner;
      int reads = 0;
      explicit SlowClock(testing::FakeClock& clock) : inner(clock) {}
      time_point now() override {
        // The second reading is the check after the first fetch: 2 s later.
        if (++reads == 2) inner.advance(seconds(2));
        return inner.now();
      }
      void sleep_for(microseconds d) override { inner.sleep_for(d); }
    } slow(h.clock);
    auto result = h.run_on(*c, {.timeout = 1}, h.out, slow);
    ASSERT_FALSE(result.ok()) << c->name;
    EXPECT_EQ(result.error().message, c->out_of_time);
    EXPECT_TRUE(h.clock.sleeps().empty());
    EXPECT_EQ(h.out.str(), c->running_text);
  }
}

// The greatest limit of `logs` (any unsigned number) must not overflow the
// clock's duration type.
TEST(PollLoop, AHugeTimeLimitNeverExpires) {
  for (const Command* c : kCommands) {
    Harness h(answers(*c, {c->running, c->running, c->done}));
    const Given given{.timeout = c->greatest_timeout};
    EXPECT_TRUE(h.run(*c, given).ok()) << c->name;
    EXPECT_EQ(h.out.str(), c->running_text + c->done_text);
    EXPECT_EQ(h.clock.sleeps(), sleeps(2, c->period(given)));
  }
}

TEST(PollLoop, AFailedFetchEndsTheLoopAfterWhatWasAlreadyPrinted) {
  for (const Command* c : kCommands) {
    testing::ScriptedResponse reset;
    reset.url = c->url;
    reset.send_error = "connection reset";
    const std::pair<testing::ScriptedResponse, const char*> failures[] = {
        {reset, "CIサービスへの接続に失敗しました"},
        {json_response(c->url, R"({"error":{"code":"gone","message":"実行が見つかりません"}})", 404),
         "HTTP 404: 実行が見つかりません"},
    };
    for (const auto& [failure, message] : failures) {
      auto script = answers(*c, {c->running});
      script.push_back(failure);
      Harness h(std::move(script));
      const Given given{.interval = 2};
      auto result = h.run(*c, given);
      ASSERT_FALSE(result.ok()) << c->name;
      EXPECT_EQ(result.error().message, message);
      EXPECT_EQ(h.out.str(), c->running_text);
      EXPECT_EQ(h.clock.sleeps(), sleeps(1, c->period(given)));
    }
  }
}

TEST(PollLoop, FlushesEachPrintedDocumentBeforeSleeping) {
  for (const Command* c : kCommands) {
    Harness h(answers(*c, {c->running, c->running, c->done}));
    testing::FlushRecorder buffer;
    std::ostream out(&buffer);
    EXPECT_TRUE(h.run_on(*c, {}, out, h.clock).ok()) << c->name;
    EXPECT_EQ(buffer.flushed, (std::vector<std::string>{c->running_text, c->running_text + c->done_text}));
  }
}

TEST(PollLoop, OutputThatCannotBeWrittenEndsTheLoopAtOnce) {
  // Nothing more is fetched and nobody waits for a next document; a run that
  // finished with that very document does not make it a success either.
  for (const Command* c : kCommands) {
    {
      Harness h(answers(*c, {c->running}));
      testing::FlushRecorder buffer(1);
      std::ostream out(&buffer);
      auto result = h.run_on(*c, {}, out, h.clock);
      ASSERT_FALSE(result.ok()) << c->name;
      EXPECT_EQ(buffer.failed, 1u);
      EXPECT_EQ(h.fake->requests().size(), 1u);
      EXPECT_TRUE(h.clock.sleeps().empty());
    }
    {
      Harness h(answers(*c, {c->running, c->running, c->done}));
      testing::FlushRecorder buffer(2);
      std::ostream out(&buffer);
      const Given given{};
      auto result = h.run_on(*c, given, out, h.clock);
      ASSERT_FALSE(result.ok()) << c->name;
      EXPECT_EQ(buffer.flushed, std::vector<std::string>{c->running_text});
      EXPECT_EQ(buffer.failed, 1u);
      EXPECT_EQ(h.clock.sleeps(), sleeps(2, c->period(given)));
    }
  }
}

}  // namespace
}  // namespace vask::polling
