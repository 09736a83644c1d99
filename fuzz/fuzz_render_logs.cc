// The log view fed any sequence of JSON documents (passes separated by a 0xFF
// byte, which never occurs in JSON text), with the shown-line counts carried
// from pass to pass as the follow loop does: text output never fails and puts
// no control character but TAB on the terminal from the filtered members (the
// not-available reason is written as received and the job id as compact
// JSON, so they are set to plain text first); JSON output is one line that reads back as the same document.
#include <cstdint>
#include <sstream>
#include <string_view>

#include "fuzz_support.h"
#include "logs/render_logs.h"
#include "polling/document_equality.h"

using vask::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = vask::fuzz::as_text(data, size);
  vask::logs::ShownLines shown;
  for (;;) {
    const std::size_t cut = rest.find('\xFF');
    auto parsed = vask::fuzz::parse_json(rest.substr(0, cut));
    if (parsed) {
      nlohmann::json document = *parsed;
      std::ostringstream json_out;
      vask::logs::ShownLines untouched;
      require(vask::logs::render_logs(document, true, untouched, json_out).ok(), "JSON output never fails");
      const std::string line = json_out.str();
      require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
              "JSON output is one line");
      auto back = vask::fuzz::parse_json(line);
      require(back && vask::polling::documents_equal(*back, document), "JSON output reads back as the document");
      require(untouched.empty(), "JSON output keeps no line counts");

      if (document.is_object() && document.contains("jobs") && document["jobs"].is_array()) {
        for (auto& job : document["jobs"]) {
          vask::fuzz::neutralise(job, "reason");
          vask::fuzz::neutralise_json_value(job, "job_id");
        }
      }
      std::ostringstream text_out;
      require(vask::logs::render_logs(document, false, shown, text_out).ok(), "text output never fails");
      require(vask::fuzz::find_control_char(text_out.str()) == std::string::npos,
              "filtered members put no control character on the terminal");
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return 0;
}
