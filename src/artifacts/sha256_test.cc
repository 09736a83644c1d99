/*
 * Checks Sha256 against known digests, feeding each content both whole and in small pieces.
 */
#include "artifacts/sha256.h"

#include <gtest/gtest.h>

namespace vask::artifacts {
namespace {

std::string digest_in_pieces(std::string_view content, std::size_t piece) {
  Sha256 sha;
  // Empty content never enters the loop, so its digest is taken without any update.
  for (std::size_t i = 0; i < content.size(); i += piece) sha.update(content.substr(i, piece));
  return sha.hex_digest();
}

TEST(Sha256, MatchesTheStandardVectorsWhateverThePieces) {
  const std::string million_a(1000000, 'a');
  const struct {
    std::string_view content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // 1 << 20 is 1048576, more than the longest content, so everything goes in at once; pieces of
    // 7 straddle the 64-byte blocks and leave a single byte at the end of the million.
    EXPECT_EQ(digest_in_pieces(c.content, 1 << 20), c.digest);
    EXPECT_EQ(digest_in_pieces(c.content, 7), c.digest);
  }
}

}  // namespace
}  // namespace vask::artifacts
