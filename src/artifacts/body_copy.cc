#include "artifacts/body_copy.h"

#include <vector>

namespace vask::artifacts {

// Both writers of the tool, the artifact download and the log save, copy a
// response body into a StagedFile; the routine lives with StagedFile so that
// the log save reaches it the way it reaches StagedFile, and nothing in the
// API client has to know about files.
Result<CopiedBody> copy_body(api::BodyReader& body, StagedFile& file, std::size_t chunk_size, std::uint64_t limit,
                             const ChunkWork& each_chunk) {
  std::vector<char> buffer(chunk_size);
  std::uint64_t total = 0;
  for (;;) {
    // Counted down from the limit, so that a limit of 2^64-1 cannot overflow.
    const std::uint64_t left = limit - total;
    const std::size_t want = left < chunk_size ? static_cast<std::size_t>(left) + 1 : chunk_size;
    auto got = body.read(buffer.data(), want);
    if (!got) return got.error();
    if (*got == 0) break;
    if (*got > left) return CopiedBody{total, true};
    total += *got;
    const std::string_view chunk(buffer.data(), *got);
    auto written = file.write_all(chunk);
    if (!written) return written.error();
    each_chunk(chunk, total);
  }
  return CopiedBody{total, false};
}

}  // namespace vask::artifacts
