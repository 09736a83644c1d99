/*
 * Turns a parsed status document into output on a stream, either as one JSON line or as a Japanese
 * text block. Text mode works top down: heading, a line or two per job, artifact lines, then the
 * page link. String members are looked up as pointers, so null covers both absent and mistyped,
 * and the code at each lookup picks its own fallback.
 */
#include "status/render_status.h"

#include <string>

#include "api/json_members.h"
#include "status/status_document.h"
#include "text/compact_json.h"
#include "text/strip_control_chars.h"

namespace vask::status {
namespace {

using json = nlohmann::json;
using api::member;
using api::string_member;


// An absent or mistyped member becomes an empty string, so the punctuation around it still prints:
// a job given as 3 comes out as "  : 実行中".
std::string filtered(const json& object, const char* key) {
  const std::string* value = string_member(object, key);
  return value ? text::strip_control_chars(*value) : std::string();
}

void write_job(const json& job, std::ostream& out) {
  out << "  " << filtered(job, "name") << ": " << phase_label_of(job);
  // The emptiness test is on the text as received, so a step made only of
  // control characters still shows the dash.
  if (const std::string* step = string_member(job, "current_step"); step && !step->empty()) {
    out << " — " << text::strip_control_chars(*step);
  }
  out << '\n';
  // A missing or non-object admission just makes the inner lookup find nothing, so
  // {"admission":"busy"} adds no reason line.
  if (const std::string* reason = string_member(member(job, "admission"), "reason");
      reason && !reason->empty()) {
    out << "    " << text::strip_control_chars(*reason) << '\n';
  }
}

void write_text(const json& document, std::ostream& out) {
  const std::string* reference = string_member(document, "reference");
  out << (reference ? *reference : std::string("CI")) << "  " << phase_label_of(document)
      << "  (内部ID: " << text::compact_json_value(member(document, "run_id")) << ")\n";

  // The array test matters because ranging over a JSON object visits its values:
  // {"jobs":{"name":"a"}} would otherwise print a job line for "a".
  if (const json& jobs = member(document, "jobs"); jobs.is_array()) {
    for (const json& job : jobs) write_job(job, out);
  }
  if (const json& artifacts = member(document, "artifacts"); artifacts.is_array()) {
    for (const json& artifact : artifacts) {
      const std::string* url = string_member(artifact, "download_url");
      if (!url) continue;
      out << "  成果物 " << filtered(artifact, "name") << " / " << filtered(artifact, "path") << ": "
          << *url << '\n';
    }
  }
  if (const std::string* page = string_member(document, "html_url")) out << *page << '\n';
}

}  // namespace

Result<void> render_status(const json& document, bool json_mode, std::ostream& out) {
  if (json_mode) {
    // The text is built in full before the stream is touched, so a refused document leaves no
    // partial line.
    auto line = text::compact_json(document);
    if (!line) return line.error();
    out << *line << '\n';
    return success();
  }
  write_text(document, out);
  return success();
}

}  // namespace vask::status
