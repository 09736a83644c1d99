/*
 * Checks label lookup and end detection, mostly with tables of near misses where a changed case,
 * an added space or the wrong member must give the fallback. Labels are tested from a bare name
 * and from a JSON value, since the second path adds its own fallback for a missing or mistyped
 * member.
 */
#include "status/status_document.h"

#include <gtest/gtest.h>

namespace vask::status {
namespace {

using nlohmann::json;

TEST(PhaseLabel, OnlyTheExactPhaseNameHasItsLabel) {
  // Each near-miss of a phase name, and a name that is not a phase, falls
  // back to the running label.
  const std::pair<const char*, const char*> cases[] = {
      {"success", "成功"},
      {"Success", "実行中"},
      {" success", "実行中"},
      {"success ", "実行中"},
      {"", "実行中"},
      {"mixed", "複数の工程を実行中"},
      {"mixed\n", "実行中"},
      {"unknown", "実行中"},
  };
  for (const auto& [phase, label] : cases) EXPECT_EQ(phase_label(phase), label) << phase;
}

TEST(PhaseLabel, OfAnObjectFallsBackWhenThePhaseIsMissingOrNotAString) {
  EXPECT_EQ(phase_label_of(json::parse(R"({"phase":"building"})")), "ビルド中");
  EXPECT_EQ(phase_label_of(json::parse(R"({"phase":1})")), "実行中");
  EXPECT_EQ(phase_label_of(json::parse(R"({})")), "実行中");
  // A bare JSON string is not an object, so its text is not taken as a phase even though it spells
  // one.
  EXPECT_EQ(phase_label_of(json::parse(R"("success")")), "実行中");
}

// "failed" is not "failure", and a final phase without a status does not end the run.
TEST(IsFinished, ReadsOnlyAStringStatusWithAFinalValue) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"status":"success"})", true},
      {R"({"status":"failure"})", true},
      {R"({"status":"cancelled"})", true},
      {R"({"status":"skipped"})", true},
      {R"({"status":"running"})", false},
      {R"({"status":"failed"})", false},
      {R"({"status":"Success"})", false},
      {R"({"status":1})", false},
      {R"({"phase":"success"})", false},
      {R"(["success"])", false},
      {R"(null)", false},
  };
  // The array and null rows parse without error, so they test how is_finished treats non-objects.
  for (const auto& [doc, finished] : cases) EXPECT_EQ(is_finished(json::parse(doc)), finished) << doc;
}

}  // namespace
}  // namespace vask::status
