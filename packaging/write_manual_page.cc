// Writes the manual page vask-ci(1) to standard output:
//
//   vask-ci-manual-page VERSION YYYY-MM-DD > vask-ci.1
//
// scripts/release-deb.sh runs it for the Debian package.
#include <iostream>

#include "cli/grammar.h"
#include "cli/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vask-ci-manual-page VERSION YYYY-MM-DD\n";
    return 2;
  }
  std::cout << vask::cli::manual_page(vask::cli::ci_grammar(), argv[1], argv[2]);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vask-ci-manual-page: the manual page could not be written\n";
    return 1;
  }
  return 0;
}
