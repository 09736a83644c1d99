#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ci_error.h"

namespace vask::url {

// A URL parsed by the WHATWG URL rules. Components hold their serialised,
// percent-encoded forms, as the standard's URL record does.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // Serialised host (domain lower-cased and IDNA-mapped for special schemes,
  // "[...]" for IPv6). Absent for URLs without a host; may be empty for
  // file: and non-special URLs ("scheme://" with an empty host).
  std::optional<std::string> host;
  // Absent when omitted or equal to the scheme's default port.
  std::optional<std::uint16_t> port;
  // Serialised path: "/a/b" for hierarchical paths; the opaque text for
  // URLs with an opaque path (such as "mailto:x").
  std::string path;
  bool opaque_path = false;
  // Without the leading "?" / "#"; present-but-empty is kept distinct from absent.
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // The scheme's default port (80, 443, 21 ...), if it has one.
  std::optional<std::uint16_t> default_port() const;
  // The whole URL serialised ("href").
  std::string href() const;
  // True when both are tuple origins (special schemes other than file) with
  // the same scheme, host and port (the default port filled in).
  bool same_origin(const Url& other) const;
};

// Parses `input` (leading/trailing C0 controls and spaces stripped, tabs and
// newlines removed, as the standard says) against an optional base. Fails
// with the parser's own description, such as "relative URL without a base".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The application/x-www-form-urlencoded byte serialiser: ASCII letters,
// digits and "*-._" stay, space becomes "+", every other byte "%XX" (upper case).
std::string form_urlencode(std::string_view text);

}  // namespace vask::url
