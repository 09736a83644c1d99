#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vask::artifacts {

// An incremental SHA-256 digest (FIPS 180-4): feed the content in pieces as
// it arrives, then take the digest once.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  // Adds the bytes to the content digested so far.
  void update(std::string_view bytes);
  // The digest of everything fed, as 64 lower-case hexadecimal characters.
  // The digest is finished by this call; feed no more afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vask::artifacts
