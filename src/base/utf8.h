#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF. Every part of the program that looks inside UTF-8 text
// decodes it here.
namespace vask::base {

struct Utf8Char {
  // The character, or U+FFFD where the bytes are not UTF-8.
  char32_t code_point;
  // Bytes taken: the whole sequence, or for ill-formed bytes their maximal
  // subpart (the bytes one U+FFFD replaces), at least 1.
  std::size_t length;
  bool valid;
};

// The character that starts at byte `at` of `text` (`at` < text.size()).
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// Whether all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The UTF-8 bytes of `code_point` (a Unicode scalar value), appended to `out`.
void append_utf8(std::string& out, char32_t code_point);

// Length of `text` without an unfinished sequence at its end: the bytes that
// can be shown now while the rest of the last character is still to come.
std::size_t complete_utf8_length(std::string_view text);

// ASCII letters compared without case; every other byte compared as it is.
bool ascii_iequals(std::string_view a, std::string_view b);

// `c` with A-Z lowered; every other byte as it is.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace vask::base
