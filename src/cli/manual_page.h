#pragma once

#include <string>
#include <string_view>

#include "cli/grammar.h"

// The manual page vask-ci(1), in roff: the help screens of the top level and
// of each command, made from the grammar the parser shows as --help, so that
// every option the program accepts is in it.
namespace vask::cli {

// VERSION and DATE (YYYY-MM-DD) go into the title line as given.
std::string manual_page(const Grammar& grammar, std::string_view version, std::string_view date);

}  // namespace vask::cli
