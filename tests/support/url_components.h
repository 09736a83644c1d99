#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/ci_error.h"
#include "url/url.h"

namespace vask::testing {

// A parsed URL as Node's URL class reports it (tests/support/url_reference.js
// prints the same members), or {"failure":true} when parsing failed.
inline nlohmann::json url_components(const Result<url::Url>& url) {
  if (!url) return {{"failure", true}};
  return {
      {"href", url->href()},
      {"protocol", url->scheme + ":"},
      {"username", url->username},
      {"password", url->password},
      {"hostname", url->host.value_or("")},
      {"port", url->port ? std::to_string(*url->port) : ""},
      {"pathname", url->path},
      {"search", url->query && !url->query->empty() ? "?" + *url->query : ""},
      {"hash", url->fragment && !url->fragment->empty() ? "#" + *url->fragment : ""},
  };
}

}  // namespace vask::testing
