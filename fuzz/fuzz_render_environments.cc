// The environment listing fed any JSON: it never fails and puts no control
// character but TAB on the terminal from the filtered members (labels and
// tool names are written as received and the CPU and memory figures as
// compact JSON, so they are set to plain text first).
#include <cstdint>
#include <sstream>

#include "environments/render_environments.h"
#include "fuzz_support.h"

using vask::fuzz::require;

namespace {

void neutralise_tool_names(nlohmann::json& environment) {
  if (!environment.is_object()) return;
  auto inventory = environment.find("inventory");
  if (inventory == environment.end() || !inventory->is_object()) return;
  // The figures are shown whether or not the inventory lists tools.
  vask::fuzz::neutralise_json_value(*inventory, "cpu_cores");
  vask::fuzz::neutralise_json_value(*inventory, "memory_mib");
  auto tools = inventory->find("tools");
  if (tools == inventory->end() || !tools->is_object()) return;
  nlohmann::json renamed = nlohmann::json::object();
  std::size_t n = 0;
  for (auto& [name, value] : tools->items()) renamed["tool" + std::to_string(n++)] = value;
  *tools = std::move(renamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = vask::fuzz::parse_json(vask::fuzz::as_text(data, size));
  if (!parsed) return 0;
  nlohmann::json document = std::move(*parsed);
  if (document.is_object() && document.contains("environments") && document["environments"].is_array()) {
    for (auto& environment : document["environments"]) {
      vask::fuzz::neutralise(environment, "label");
      neutralise_tool_names(environment);
    }
  }
  std::ostringstream out;
  vask::environments::render_environments(document, out);
  require(vask::fuzz::find_control_char(out.str()) == std::string::npos,
          "filtered members put no control character on the terminal");
  return 0;
}
