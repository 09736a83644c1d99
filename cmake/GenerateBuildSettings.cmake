# Writes a C++ file holding the build settings and the bytes of the root
# certificate file, so the program needs no file at run time.
file(READ "${ROOT_CERTS}" pem HEX)
string(LENGTH "${pem}" hex_len)
math(EXPR byte_len "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${pem}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated at build time; do not edit.
#include \"main/build_settings.h\"

namespace vask::settings {
namespace {
const char kRootCerts[] = {
${bytes}'\\0'};
}  // namespace

std::string_view service_host() { return \"${HOST}\"; }
std::string_view api_base_url() { return \"${BASE_URL}\"; }
std::string_view root_certs_pem() { return std::string_view(kRootCerts, ${byte_len}); }

}  // namespace vask::settings
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
