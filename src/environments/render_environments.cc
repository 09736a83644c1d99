/*
 * Turns a parsed environment document into indented Japanese text, one block for each element of
 * its "environments" array. Control goes from the array loop to a single environment and, only
 * while its inventory is marked current, on to the inventory lines. Values are read through
 * type-checking helpers, so a label of the wrong type prints as empty text and a flag such as
 * "true" in quotes counts as false.
 */
#include "environments/render_environments.h"

#include <string>

#include "api/json_members.h"
#include "text/compact_json.h"
#include "text/strip_control_chars.h"

namespace vask::environments {
namespace {

using api::member;

bool is_true(const nlohmann::json& value) { return value.is_boolean() && value.get<bool>(); }

// The fallback is static so that the returned reference outlives the call. For a string the
// reference points into `value`, which must stay alive while it is used.
const std::string& string_or_empty(const nlohmann::json& value) {
  static const std::string empty;
  return value.is_string() ? value.get_ref<const std::string&>() : empty;
}

void render_inventory(const nlohmann::json& inventory, std::ostream& out) {
  out << "  CPU: " << text::compact_json_value(member(inventory, "cpu_cores"))
      << " / メモリー: " << text::compact_json_value(member(inventory, "memory_mib")) << " MiB\n";
  const nlohmann::json& tools = member(inventory, "tools");
  if (!tools.is_object()) return;
  // Tool names are written as received, like the label; only the texts the
  // environment reports about a tool are filtered.
  for (const auto& [name, value] : tools.items()) {
    out << "  " << name << ": " << text::strip_control_chars(string_or_empty(value)) << '\n';
  }
}

void render_environment(const nlohmann::json& environment, std::ostream& out) {
  out << string_or_empty(member(environment, "label")) << ": "
      << (is_true(member(environment, "ready")) ? "利用可能" : "利用不可")
      << (is_true(member(environment, "busy")) ? "（実行中）" : "") << '\n';
  out << "  " << text::strip_control_chars(string_or_empty(member(environment, "reason"))) << '\n';
  if (!is_true(member(environment, "inventory_current"))) {
    out << "  ツール情報は未報告、または検証期限切れです\n";
    return;
  }
  render_inventory(member(environment, "inventory"), out);
}

}  // namespace

void render_environments(const nlohmann::json& document, std::ostream& out) {
  const nlohmann::json& environments = member(document, "environments");
  if (!environments.is_array()) return;
  for (const auto& environment : environments) render_environment(environment, out);
}

}  // namespace vask::environments
