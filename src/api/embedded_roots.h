#pragma once

#include <openssl/types.h>

#include <memory>
#include <string_view>

#include "base/ci_error.h"

namespace vask::api {

// The trusted root certificates, as the PEM text they were embedded as, found
// by subject when certificate verification asks for them. Parsing a
// certificate is the costly part of loading a bundle, so only the subjects
// are read up front (on the first lookup) and a root is parsed when a chain
// names it as its issuer: a connection pays for the root it uses, not for
// every root in the bundle. The set of trusted roots is the same either way.
class EmbeddedRoots {
 public:
  // Keeps a copy of `pem`; nothing is decoded yet.
  explicit EmbeddedRoots(std::string_view pem);
  ~EmbeddedRoots();
  EmbeddedRoots(const EmbeddedRoots&) = delete;
  EmbeddedRoots& operator=(const EmbeddedRoots&) = delete;

  // Makes `store` find these roots by subject; `store` must not outlive this
  // object. Fails with OpenSSL's description when the lookup cannot be added.
  Result<void> attach(X509_STORE* store);

  // The subjects and the roots parsed so far; defined beside the lookup.
  struct Index;

 private:
  std::unique_ptr<Index> index_;
  X509_LOOKUP_METHOD* method_ = nullptr;
};

}  // namespace vask::api
