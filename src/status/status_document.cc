/*
 * Maps phase names to Japanese labels and decides when a run is over. The label comes from "phase"
 * and the end from "status", so a document can show 成功 and still count as unfinished.
 */
#include "status/status_document.h"

#include <array>
#include <utility>

#include "api/json_members.h"

namespace vask::status {
namespace {

using api::string_member;

constexpr std::string_view kDefaultLabel = "実行中";

// Keep the size equal to the number of rows: a spare slot would hold an empty name, and an empty
// phase would then match it and get an empty label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLabels{{
    {"waiting", "待機中"},
    {"preparing", "準備中"},
    {"building", "ビルド中"},
    {"verifying", "検証中"},
    {"uploading", "アップロード中"},
    {"mixed", "複数の工程を実行中"},
    {"success", "成功"},
    {"failure", "失敗"},
    {"cancelled", "キャンセル"},
    {"skipped", "スキップ"},
}};

}  // namespace

// The returned view points into a string literal, so it outlives the argument.
std::string_view phase_label(std::string_view phase) {
  for (const auto& [name, label] : kLabels) {
    if (name == phase) return label;
  }
  return kDefaultLabel;
}

std::string_view phase_label_of(const nlohmann::json& object) {
  const std::string* phase = string_member(object, "phase");
  return phase ? phase_label(*phase) : kDefaultLabel;
}

bool is_finished(const nlohmann::json& document) {
  const std::string* status = string_member(document, "status");
  if (!status) return false;
  return *status == "success" || *status == "failure" || *status == "cancelled" || *status == "skipped";
}

}  // namespace vask::status
