#include "api/embedded_roots.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "support/platform_differences.h"

namespace vask::api {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key new_key() { return Key(EVP_EC_gen("P-256")); }

// A name with one CN entry, of the given ASN.1 string type.
X509_NAME* common_name(const std::string& cn, int string_type = MBSTRING_UTF8) {
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "CN", string_type, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return name;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `subject_key` named `subject`, issued under `issuer_name`
// and signed with `issuer_key`; `issuer` null makes it self-issued.
Cert make_cert(X509_NAME* subject, EVP_PKEY* subject_key, X509_NAME* issuer_name, EVP_PKEY* issuer_key,
               X509* issuer, bool ca, long serial) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_subject_name(cert.get(), subject);
  X509_set_issuer_name(cert.get(), issuer_name);
  X509_set_pubkey(cert.get(), subject_key);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  add_extension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (ca) add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Key identifiers, as real authorities set them, tell apart roots that
  // share a name.
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  X509_sign(cert.get(), issuer_key, EVP_sha256());
  return cert;
}

struct Authority {
  Key key;
  Cert cert;
};

Authority make_root(const std::string& cn, long serial) {
  Authority root{new_key(), nullptr};
  X509_NAME* name = common_name(cn);
  root.cert = make_cert(name, root.key.get(), name, root.key.get(), nullptr, true, serial);
  X509_NAME_free(name);
  return root;
}

// A leaf signed by `root`, whose issuer field is `issuer_name` (the root's
// subject unless given).
Cert make_leaf(const Authority& root, X509_NAME* issuer_name = nullptr) {
  Key key = new_key();
  X509_NAME* subject = common_name("service.example");
  X509_NAME* issuer = issuer_name != nullptr ? issuer_name : X509_get_subject_name(root.cert.get());
  Cert leaf = make_cert(subject, key.get(), issuer, root.key.get(), root.cert.get(), false, 100);
  X509_NAME_free(subject);
  return leaf;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

int verify_with(X509_STORE* store, X509* leaf);

// Verifies `leaf` against a store that knows only `roots`; returns OpenSSL's
// verification error (X509_V_OK on success).
int verify(EmbeddedRoots& roots, X509* leaf) {
  X509_STORE* store = X509_STORE_new();
  EXPECT_TRUE(roots.attach(store).ok());
  return verify_with(store, leaf);
}

// The same with every root of `pem` loaded up front.
int verify_eager(const std::string& pem, X509* leaf) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  BIO_free(bio);
  return verify_with(store, leaf);
}

int verify_with(X509_STORE* store, X509* leaf) {
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  const int ok = X509_verify_cert(ctx);
  const int error = X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return ok == 1 ? X509_V_OK : (error == X509_V_OK ? -1 : error);
}

TEST(EmbeddedRootsTest, FindsTheRootAChainNamesAmongCommentsAndBrokenBlocksAndAgainLater) {
  Authority first = make_root("First Root", 1);
  Authority second = make_root("Second Root", 2);
  Authority third = make_root("Third Root", 3);
  // Text around and between the blocks, and a block that is not a
  // certificate, are passed over as a bundle file's comments are.
  const std::string pem = "# bundle\n" + pem_of(first.cert.get()) +
                          "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n" +
                          pem_of(second.cert.get()) + "\n" + pem_of(third.cert.get());
  EmbeddedRoots roots(pem);

  EXPECT_EQ(verify(roots, make_leaf(second).get()), X509_V_OK);
  // Later connections find a root already parsed and one not parsed yet.
  EXPECT_EQ(verify(roots, make_leaf(third).get()), X509_V_OK);
  EXPECT_EQ(verify(roots, make_leaf(second).get()), X509_V_OK);
  EXPECT_EQ(verify(roots, make_leaf(first).get()), X509_V_OK);
}

struct Case {
  const char* what;
  int expected;
};

// Each case verifies a leaf against a bundle lazily and eagerly: the lookup
// must reach the same decision as loading every root up front.
TEST(EmbeddedRootsTest, TrustsExactlyWhatTheWholeBundleTrusts) {
  Authority trusted = make_root("Trusted Root", 1);
  Authority stranger = make_root("Stranger Root", 2);
  // Same name as a trusted root, another key: the name alone never trusts.
  Authority impostor = make_root("Trusted Root", 3);
  // A renewed root keeps its name with a new key; either may have signed.
  Authority renewed = make_root("Trusted Root", 4);
  Authority other = make_root("Other Root", 5);
  // OpenSSL compares names ignoring case, runs of spaces and string types.
  X509_NAME* shouted = common_name("TRUSTED   ROOT");
  X509_NAME* printable = common_name("Other Root", V_ASN1_PRINTABLESTRING);

  const std::string bundle = pem_of(other.cert.get()) + pem_of(trusted.cert.get()) + pem_of(renewed.cert.get());
  struct {
    Case c;
    std::string pem;
    Cert leaf;
  } cases[] = {
      {{"leaf of a root in the bundle", X509_V_OK}, bundle, make_leaf(trusted)},
      {{"leaf of the renewed root", X509_V_OK}, bundle, make_leaf(renewed)},
      {{"issuer name encoded differently", X509_V_OK}, bundle, make_leaf(other, printable)},
      {{"issuer name in another case and spacing", X509_V_OK}, pem_of(trusted.cert.get()), make_leaf(trusted, shouted)},
      {{"leaf of an authority outside the bundle", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY}, bundle,
       make_leaf(stranger)},
      {{"leaf of an impostor with a trusted name", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY}, bundle,
       make_leaf(impostor)},
      {{"empty bundle", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY}, "", make_leaf(trusted)},
  };
  X509_NAME_free(shouted);
  X509_NAME_free(printable);
  for (auto& [c, pem, leaf] : cases) {
    SCOPED_TRACE(c.what);
    EmbeddedRoots roots(pem);
    EXPECT_EQ(verify(roots, leaf.get()), c.expected);
    EXPECT_EQ(verify_eager(pem, leaf.get()), c.expected);
  }
}

// OpenSSL compiles in where it would look for its configuration file,
// engines, provider modules and default certificates. The program reads none
// of them, but were one a path of the machine that built the library (its
// cache directory, say), on Windows that path would name a directory on the
// current drive that any user may create and fill with a configuration file
// or an engine.
TEST(EmbeddedRootsTest, OpenSslsBuiltInDirectoriesAreOnlyAnAdministratorsToWrite) {
  const auto expected = testing::openssl_directories();
  EXPECT_EQ(OpenSSL_version(OPENSSL_DIR), "OPENSSLDIR: \"" + expected.config + "\"");
  EXPECT_EQ(OpenSSL_version(OPENSSL_ENGINES_DIR), "ENGINESDIR: \"" + expected.engines + "\"");
  EXPECT_EQ(OpenSSL_version(OPENSSL_MODULES_DIR), "MODULESDIR: \"" + expected.modules + "\"");
  EXPECT_EQ(X509_get_default_cert_area(), expected.config);
}

}  // namespace
}  // namespace vask::api
