#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "api/http_transport.h"
#include "artifacts/staged_file.h"
#include "base/ci_error.h"

namespace vask::artifacts {

// Work done on each chunk once it is in the file: the chunk and the number
// of bytes copied so far, this chunk included.
using ChunkWork = std::function<void(std::string_view chunk, std::uint64_t total)>;

// What a copy stored.
struct CopiedBody {
  std::uint64_t bytes = 0;       // written to the file
  bool longer_than_limit = false;  // the body went on past the limit
};

// Copies `body` into `file` through one buffer of `chunk_size` bytes, so a
// body of any size costs one chunk of memory, and hands each chunk written
// to `each_chunk`. No read asks for more than one byte past `limit` in all:
// a longer body is recognised by that byte without reading the rest, and
// the chunk that carries it is not written. A failed read gives the HTTP
// client's text, a failed write the staged file's; the caller then drops
// the file.
Result<CopiedBody> copy_body(api::BodyReader& body, StagedFile& file, std::size_t chunk_size, std::uint64_t limit,
                             const ChunkWork& each_chunk);

}  // namespace vask::artifacts
