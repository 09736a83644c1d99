/*
 * Copies argv byte for byte into owned strings, without any conversion.
 */
#include "platform/arguments.h"

namespace vask::platform {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace vask::platform
