// The status output fed any JSON: text output never fails and puts no control
// character but TAB on the terminal from the filtered members (the reference,
// download URLs and the run's page are written as received, and the run id as
// compact JSON, so they are set to plain text first); JSON output is one line that reads back as the same
// document; a document equals itself for the watch loop.
#include <cstdint>
#include <sstream>

#include "fuzz_support.h"
#include "polling/document_equality.h"
#include "status/render_status.h"

using vask::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = vask::fuzz::parse_json(vask::fuzz::as_text(data, size));
  if (!parsed) return 0;
  nlohmann::json document = *parsed;

  require(vask::polling::documents_equal(document, *parsed), "a document equals its copy");

  std::ostringstream json_out;
  require(vask::status::render_status(document, true, json_out).ok(), "JSON output never fails");
  const std::string line = json_out.str();
  require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
          "JSON output is one line");
  auto back = vask::fuzz::parse_json(line);
  require(back && vask::polling::documents_equal(*back, document), "JSON output reads back as the document");

  vask::fuzz::neutralise(document, "reference");
  vask::fuzz::neutralise(document, "html_url");
  vask::fuzz::neutralise_json_value(document, "run_id");
  if (document.is_object() && document.contains("artifacts") && document["artifacts"].is_array()) {
    for (auto& artifact : document["artifacts"]) vask::fuzz::neutralise(artifact, "download_url");
  }
  std::ostringstream text_out;
  require(vask::status::render_status(document, false, text_out).ok(), "text output never fails");
  require(vask::fuzz::find_control_char(text_out.str()) == std::string::npos,
          "filtered members put no control character on the terminal");
  return 0;
}
