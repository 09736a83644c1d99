/*
 * Renders one pass over a logs document, either as one line of JSON or as text per job. The text
 * path numbers the lines of each job's tail from the job's total, compares those numbers with the
 * count kept in the caller's ShownLines, and prints only what lies beyond it. That map is the only
 * state between passes, so a caller that wants no repeats must hand in the same map each time.
 */
#include "logs/render_logs.h"

#include <limits>
#include <optional>
#include <string>

#include "api/json_members.h"
#include "text/compact_json.h"
#include "text/strip_control_chars.h"

namespace vask::logs {
namespace {

using json = nlohmann::json;

using api::member;
using api::non_negative_integer;

void write_job(const json& job, ShownLines& shown_lines, std::ostream& out) {
  const json& name = member(job, "name");
  out << "== " << (name.is_string() ? text::strip_control_chars(name.get_ref<const std::string&>()) : "")
      << " (job " << text::compact_json_value(member(job, "job_id")) << ") ==\n";

  const json& tail = member(job, "tail_lines");
  if (!tail.is_array()) {
    const json& reason = member(job, "reason");
    out << "ログはまだ利用できません: "
        << (reason.is_string() ? reason.get_ref<const std::string&>() : std::string("waiting")) << '\n';
    return;
  }

  const std::uint64_t n = tail.size();
  const std::uint64_t total = non_negative_integer(member(job, "total_lines")).value_or(n);
  // Number of the tail's first line: a total of 130 with 20 lines gives 110. A total below the
  // tail length would wrap around in unsigned arithmetic, so numbering then starts at 0.
  const std::uint64_t first = total < n ? 0 : total - n;
  const std::int64_t id = numeric_job_id(member(job, "job_id"));

  std::uint64_t start = first;
  if (const auto shown = shown_lines.find(id); shown != shown_lines.end()) {
    if (shown->second < first) {
      out << "（途中のログは --job " << id << " --output で取得できます）\n";
    } else {
      start = shown->second;
    }
  }
  // Element i is line first + i; lines before `start` were shown already.
  const std::uint64_t skip = start - first;
  // `start` is never below `first`, so `skip` cannot wrap. It may reach or pass n, and then
  // nothing is printed.
  for (std::uint64_t i = skip; i < n; ++i) {
    const json& line = tail[i];
    if (line.is_string()) out << text::strip_control_chars(line.get_ref<const std::string&>());
    out << '\n';
  }
  shown_lines[id] = total;

  if (const json& truncated = member(job, "truncated"); truncated.is_boolean() && truncated.get<bool>()) {
    out << "ログは16MiBの表示上限を超えています。--job " << id << " --output で取得してください。\n";
  }
}

}  // namespace

std::int64_t numeric_job_id(const json& job_id) {
  // Unsigned values come first because is_number_integer is also true for them, and get would then
  // convert one above the int64 maximum without a range check.
  if (job_id.is_number_unsigned()) {
    const auto value = job_id.get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : 0;
  }
  if (job_id.is_number_integer()) return job_id.get<std::int64_t>();
  return 0;
}

Result<void> render_logs(const json& document, bool json_mode, ShownLines& shown_lines, std::ostream& out) {
  if (json_mode) {
    auto written = text::write_compact_json(document, out);
    if (!written) return written;
    out << '\n';
    return success();
  }
  const json& jobs = member(document, "jobs");
  if (!jobs.is_array()) return success();
  for (const json& job : jobs) write_job(job, shown_lines, out);
  return success();
}

}  // namespace vask::logs
