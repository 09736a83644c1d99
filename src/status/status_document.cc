#include "status/status_document.h"

#include <array>
#include <utility>

namespace vask::status {
namespace {

constexpr std::string_view kDefaultLabel = "実行中";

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

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json kAbsent;
  if (!object.is_object()) return kAbsent;
  const auto it = object.find(key);
  return it == object.end() ? kAbsent : *it;
}

const std::string* string_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace vask::status
