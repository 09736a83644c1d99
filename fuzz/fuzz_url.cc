// The URL layer: whatever it accepts, the serialised URL parses again to the
// same URL (the same href and the same components), alone and against the API
// base; the form encoder writes only its own alphabet and decodes back.
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "url/url.h"

using vask::fuzz::require;
using vask::url::parse_url;
using vask::url::Url;

namespace {

// Comparing the href alone would miss two URLs that serialise alike but split differently, so
// check_reparse asks for both.
bool same_components(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
         a.host == b.host && a.port == b.port && a.path == b.path &&
         a.opaque_path == b.opaque_path && a.query == b.query && a.fragment == b.fragment;
}

// The second parse gets no base, so an accepted URL must serialise to an absolute one even when it
// came from a relative reference. A refused input ends the check here, once its message is known
// not to be empty.
void check_reparse(const vask::Result<Url>& url) {
  if (!url) {
    require(!url.error().message.empty(), "a refusal carries the parser's description");
    return;
  }
  const std::string href = url->href();
  auto again = parse_url(href);
  require(again.ok(), "the href of a parsed URL parses again");
  require(again->href() == href, "the href of a parsed URL parses to the same href");
  require(same_components(*url, *again), "the href of a parsed URL parses to the same components");
}

// Valid only for 0-9 and A-F, which the caller has checked. Digits sort below letters in ASCII, so
// one comparison tells them apart: 'F' gives 15.
int hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void check_form_encoding(std::string_view input) {
  const std::string encoded = vask::url::form_urlencode(input);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      // Keeps both reads below inside the string: for "%2F" at i = 0 the size is 3, and 2 < 3
      // holds.
      require(i + 2 < encoded.size(), "an escape has two digits");
      const char h = encoded[i + 1], l = encoded[i + 2];
      require(std::isxdigit(static_cast<unsigned char>(h)) && std::isxdigit(static_cast<unsigned char>(l)) &&
                  !std::islower(static_cast<unsigned char>(h)) && !std::islower(static_cast<unsigned char>(l)),
              "escapes are two upper-case hexadecimal digits");
      // "%2F" becomes 2 * 16 + 15 = 47, the byte of '/'.
      decoded.push_back(static_cast<char>(hex(h) * 16 + hex(l)));
      // Skips the two digits; the loop's own step then moves past the escape.
      i += 2;
    } else if (c == '+') {
      decoded.push_back(' ');
    } else {
      require(std::isalnum(static_cast<unsigned char>(c)) || c == '*' || c == '-' || c == '.' || c == '_',
              "only letters, digits and *-._ stay unescaped");
      decoded.push_back(c);
    }
  }
  require(decoded == input, "the form encoding decodes to the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Parsed once, on the first input, and shared by the later ones.
  static const Url base =
      *parse_url("https://forge.example/user/settings/actions/runners/vask-ci/api/ci/");
  const std::string_view input = vask::fuzz::as_text(data, size);
  check_reparse(parse_url(input));
  check_reparse(parse_url(input, &base));
  check_form_encoding(input);
  return 0;
}
