#include "text/strip_control_chars.h"

#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace vask::text {

namespace {

// Whether all eight bytes of `word` are in 0x20-0x7E, kept whatever they
// are next to.
bool all_printable_ascii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighBits;
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const std::uint64_t is_del = (del - kOnes) & ~del & kHighBits;
  return ((word & kHighBits) | below_space | is_del) == 0;
}

}  // namespace

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Runs of kept bytes are copied whole: log lines are mostly such runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Eight printable ASCII bytes at a time.
    std::uint64_t word;
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (all_printable_ascii(word)) {
        i += sizeof word;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t') {
      ++i;
      continue;
    }
    // Bytes that are not UTF-8 stay as they are: they are no control.
    const platform::Utf8Char c = platform::decode_utf8(text, i);
    if (c.valid && is_control_char(c.code_point)) {
      out.append(text.substr(run, i - run));
      run = i + c.length;
    }
    i += c.length;
  }
  out.append(text.substr(run));
  return out;
}

}  // namespace vask::text
