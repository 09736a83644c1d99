#pragma once

#include <string_view>

// Values fixed when the program is built (see CMakeLists.txt). Each executable
// links its own generated definition; the library never reads them itself, the
// entry hands them to whatever needs them.
namespace vask::settings {

// Host name of the forge (the git remote must point here).
std::string_view service_host();
// Absolute base URL of the CI API; ends in "/".
std::string_view api_base_url();
// PEM text of the only trusted root certificates.
std::string_view root_certs_pem();

}  // namespace vask::settings
