// Temporary minimal parser (absolute "scheme://host[:port]/path?query#fragment"
// and plain relative paths); replaced by the full WHATWG implementation.
#include "platform/url.h"

namespace vask::platform {

bool Url::is_special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Empty for "file" and for any scheme outside the list, so callers must cope with a missing value,
// as same_origin does with value_or(0).
std::optional<std::uint16_t> Url::default_port() const {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Without a host the "//" and the credentials are left out, giving scheme, colon and path. A query
// or fragment that is present but empty still writes its "?" or "#".
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// A URL whose scheme is not special, or is "file", or that has no host is not same-origin even
// with itself. An absent port counts as the scheme's default, so https with port 443 matches https
// with none.
bool Url::same_origin(const Url& other) const {
  if (!is_special() || scheme == "file" || !host || !other.host) return false;
  return scheme == other.scheme && *host == *other.host &&
         port.value_or(default_port().value_or(0)) ==
             other.port.value_or(other.default_port().value_or(0));
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  Url url;
  std::string text(input);
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string::npos) {
    if (!base) return CiError{"relative URL without a base", {}};
    url = *base;
    url.query.reset();
    url.fragment.reset();
    std::string rest = text;
    if (auto q = rest.find('?'); q != std::string::npos) {
      url.query = rest.substr(q + 1);
      rest = rest.substr(0, q);
    }
    // Keeps the base path up to and including its last slash: "/a/b" with "c" gives "/a/" and then
    // "/a/c". With no slash, npos + 1 wraps to 0 and nothing of the base path remains.
    url.path = url.path.substr(0, url.path.rfind('/') + 1) + rest;
    return url;
  }
  url.scheme = text.substr(0, scheme_end);
  std::string rest = text.substr(scheme_end + 3);
  // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to the
  // fragment: "p#a?b" has fragment "a?b" and no query.
  if (auto f = rest.find('#'); f != std::string::npos) {
    url.fragment = rest.substr(f + 1);
    rest = rest.substr(0, f);
  }
  if (auto q = rest.find('?'); q != std::string::npos) {
    url.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  url.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (auto colon = authority.find(':'); colon != std::string::npos) {
    url.port = static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1)));
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return CiError{"empty host", {}};
  url.host = authority;
  // A default port is stored as absent, so href leaves it out: http with 80 ends up with no port.
  if (url.port == url.default_port()) url.port.reset();
  return url;
}

std::string form_urlencode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would index outside kHex. Each byte of a
  // multi-byte character is escaped separately, so "é" in UTF-8 becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vask::platform
