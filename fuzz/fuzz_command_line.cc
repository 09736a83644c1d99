// The command line, arguments taken from the bytes (split at NUL): the parser
// never fails to answer. Help ends with status 0 on standard output, a usage
// error with status 2 on standard error, both with text; the same arguments
// always give the same answer.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "fuzz_support.h"

using vask::fuzz::require;

namespace {

std::string describe(const vask::cli::ParseOutcome& outcome) {
  if (const auto* exit = std::get_if<vask::cli::ParseExit>(&outcome)) {
    return std::to_string(exit->status) + (exit->to_error_stream ? "e" : "o") + exit->text;
  }
  return "parsed " + std::to_string(std::get<vask::cli::Cli>(outcome).command.index());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"vask-ci"};
  std::string_view rest = vask::fuzz::as_text(data, size);
  if (!rest.empty()) {
    for (;;) {
      const std::size_t cut = rest.find('\0');
      args.emplace_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  const auto outcome = vask::cli::parse_command_line(args);
  if (const auto* exit = std::get_if<vask::cli::ParseExit>(&outcome)) {
    require(!exit->text.empty(), "help and usage errors come with text");
    require((exit->status == 0 && !exit->to_error_stream) || (exit->status == 2 && exit->to_error_stream) ||
                (exit->status == 2 && args.size() == 1),
            "help goes to standard output with 0, a usage error to standard error with 2");
  }
  require(describe(vask::cli::parse_command_line(args)) == describe(outcome), "the same arguments, the same answer");
  return 0;
}
