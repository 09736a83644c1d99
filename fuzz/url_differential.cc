// Not a fuzz target: reads URL inputs from the files named on the command
// line (a fuzz corpus), asks Node's URL class about each (alone and against
// the API base) through tests/support/url_reference.js, and prints every
// input where the components differ, as a line of JSON ready for the
// reference table of the URL tests. Inputs that are not UTF-8 are skipped:
// Node sees text, not bytes.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/url_components.h"
#include "url/url.h"

using vask::url::parse_url;
using vask::url::Url;
using vask::testing::url_components;

namespace {

const char kApiBase[] = "https://forge.example/user/settings/actions/runners/vask-ci/api/ci/";

bool is_utf8(const std::string& s) {
  try {
    (void)nlohmann::json(s).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Url base = *parse_url(kApiBase);
  nlohmann::json request = nlohmann::json::array();
  std::vector<nlohmann::json> ours;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!is_utf8(input)) continue;
    request.push_back({input, nullptr});
    ours.push_back(url_components(parse_url(input)));
    request.push_back({input, kApiBase});
    ours.push_back(url_components(parse_url(input, &base)));
  }
  const auto script = std::filesystem::path(VASK_SOURCE_DIR) / "tests" / "support" / "url_reference.js";
  auto node = vask::platform::run_process({{"node", script.string()}, request.dump(), {}, {}, {}});
  if (!node || node->exit_status != 0) {
    std::cerr << "node failed: " << (node ? node->err : node.error().message) << '\n';
    return 2;
  }
  const auto theirs = nlohmann::json::parse(node->out);
  int differences = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    ++differences;
    std::cout << nlohmann::json{{"input", request[i][0]}, {"base", request[i][1]}, {"ours", ours[i]},
                                {"node", theirs[i]}}
                     .dump()
              << '\n';
  }
  std::cerr << ours.size() << " cases, " << differences << " differences\n";
  return differences == 0 ? 0 : 1;
}
