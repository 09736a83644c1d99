#include "api/embedded_roots.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <string>
#include <vector>

namespace vask::api {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// One DER element of `der`: its first byte, the start of its content and its end.
struct Element {
  std::size_t start = 0;
  std::size_t content = 0;
  std::size_t end = 0;
  unsigned char tag = 0;
};

bool read_element(std::string_view der, std::size_t at, Element& element) {
  if (at >= der.size() || der.size() - at < 2) return false;
  element.start = at;
  element.tag = static_cast<unsigned char>(der[at]);
  std::size_t pos = at + 1;
  std::size_t length = static_cast<unsigned char>(der[pos++]);
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || bytes > der.size() - pos) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(der[pos++]);
  }
  if (length > der.size() - pos) return false;
  element.content = pos;
  element.end = pos + length;
  return true;
}

// The subject Name of a DER certificate, exactly as encoded in it; empty when
// the certificate's outline cannot be read.
std::string_view subject_of(std::string_view der) {
  Element cert, tbs, field;
  if (!read_element(der, 0, cert) || cert.tag != 0x30) return {};
  if (!read_element(der, cert.content, tbs) || tbs.tag != 0x30 || tbs.end > cert.end) return {};
  std::size_t at = tbs.content;
  if (!read_element(der, at, field)) return {};
  if (field.tag == 0xA0) at = field.end;  // the optional explicit version
  // serialNumber, signature, issuer and validity come before the subject.
  for (int skipped = 0; skipped < 4; ++skipped) {
    if (!read_element(der, at, field) || field.end > tbs.end) return {};
    at = field.end;
  }
  if (!read_element(der, at, field) || field.tag != 0x30 || field.end > tbs.end) return {};
  return der.substr(field.start, field.end - field.start);
}

bool decode_base64(std::string_view text, std::string& out) {
  out.resize(text.size());
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  if (ctx == nullptr) return false;
  EVP_DecodeInit(ctx);
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int tail = 0;
  const bool ok =
      EVP_DecodeUpdate(ctx, to, &written, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) >= 0 &&
      EVP_DecodeFinal(ctx, to + written, &tail) == 1;
  EVP_ENCODE_CTX_free(ctx);
  if (!ok) return false;
  out.resize(static_cast<std::size_t>(written + tail));
  return true;
}

}  // namespace

struct EmbeddedRoots::Index {
  struct Root {
    std::string der;
    std::size_t subject_at = 0;   // the subject Name's bytes within `der`
    std::size_t subject_size = 0;
    X509* cert = nullptr;         // parsed when first asked for
    X509_NAME* name = nullptr;    // decoded only to compare differently encoded names
    bool unusable = false;
  };

  explicit Index(std::string_view pem_text) : pem(pem_text) {}
  ~Index() {
    for (Root& root : roots) {
      X509_free(root.cert);
      X509_NAME_free(root.name);
    }
  }

  // Reads every PEM block's subject; certificates are not parsed here. A block
  // that does not decode can never anchor a chain and is left out.
  void build() {
    built = true;
    std::size_t at = 0;
    for (;;) {
      const std::size_t begin = pem.find(kBegin, at);
      if (begin == std::string_view::npos) break;
      const std::size_t body = begin + kBegin.size();
      const std::size_t end = pem.find(kEnd, body);
      if (end == std::string_view::npos) break;
      at = end + kEnd.size();
      Root root;
      if (!decode_base64(std::string_view(pem).substr(body, end - body), root.der)) continue;
      const std::string_view found = subject_of(root.der);
      if (found.empty()) continue;
      root.subject_at = static_cast<std::size_t>(found.data() - root.der.data());
      root.subject_size = found.size();
      roots.push_back(std::move(root));
    }
  }

  static std::string_view subject(const Root& root) {
    return std::string_view(root.der).substr(root.subject_at, root.subject_size);
  }

  // Roots whose subject is `name`. Issuer names are, in practice, copied byte
  // for byte from the issuing certificate's subject, so the encodings are
  // compared first; only when none is equal are the names compared the way
  // OpenSSL compares them (case and spacing rules of its canonical form).
  std::vector<Root*> matching(const X509_NAME* name) {
    if (!built) build();
    std::vector<Root*> found;
    const unsigned char* der = nullptr;
    std::size_t der_length = 0;
    if (X509_NAME_get0_der(name, &der, &der_length) == 1) {
      const std::string_view wanted(reinterpret_cast<const char*>(der), der_length);
      for (Root& root : roots) {
        if (subject(root) == wanted) found.push_back(&root);
      }
    }
    if (!found.empty()) return found;
    for (Root& root : roots) {
      if (root.name == nullptr && !root.unusable) {
        const std::string_view der_name = subject(root);
        const auto* p = reinterpret_cast<const unsigned char*>(der_name.data());
        root.name = d2i_X509_NAME(nullptr, &p, static_cast<long>(der_name.size()));
        if (root.name == nullptr) root.unusable = true;
      }
      if (root.name != nullptr && X509_NAME_cmp(root.name, name) == 0) found.push_back(&root);
    }
    return found;
  }

  X509* certificate(Root& root) {
    if (root.cert == nullptr && !root.unusable) {
      const auto* p = reinterpret_cast<const unsigned char*>(root.der.data());
      root.cert = d2i_X509(nullptr, &p, static_cast<long>(root.der.size()));
      if (root.cert == nullptr) root.unusable = true;
    }
    return root.cert;
  }

  std::string pem;
  bool built = false;
  std::vector<Root> roots;
};

namespace {

// OpenSSL asks here when a name is not yet among the store's certificates.
// Every root with that subject goes into the store (several may share it, as
// renewed or cross-signed roots do), so the verifier can choose among them as
// it does among roots loaded up front.
int find_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  if (type != X509_LU_X509 || name == nullptr) return 0;
  auto* index = static_cast<EmbeddedRoots::Index*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (index == nullptr || store == nullptr) return 0;
  X509* first = nullptr;
  for (auto* root : index->matching(name)) {
    X509* cert = index->certificate(*root);
    if (cert == nullptr || X509_STORE_add_cert(store, cert) != 1) continue;
    if (first == nullptr) first = cert;
  }
  ERR_clear_error();
  if (first == nullptr) return 0;
  // The caller takes its own reference to the object in `ret` and never
  // releases `ret` itself, as with OpenSSL's own directory lookup: `ret`
  // borrows the certificate, which the store and the index keep alive.
  if (X509_OBJECT_set1_X509(ret, first) != 1) return 0;
  X509_free(first);
  return 1;
}

}  // namespace

EmbeddedRoots::EmbeddedRoots(std::string_view pem) : index_(std::make_unique<Index>(pem)) {}

EmbeddedRoots::~EmbeddedRoots() { X509_LOOKUP_meth_free(method_); }

Result<void> EmbeddedRoots::attach(X509_STORE* store) {
  auto openssl_failure = [] {
    char text[256] = "unable to set up the trusted roots";
    if (const unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return CiError{text, "embedded roots"};
  };
  if (method_ == nullptr) {
    method_ = X509_LOOKUP_meth_new("vask embedded roots");
    if (method_ == nullptr || X509_LOOKUP_meth_set_get_by_subject(method_, &find_by_subject) != 1) {
      return openssl_failure();
    }
  }
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method_);
  if (lookup == nullptr || X509_LOOKUP_set_method_data(lookup, index_.get()) != 1) return openssl_failure();
  return success();
}

}  // namespace vask::api
