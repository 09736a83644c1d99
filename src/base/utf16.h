#pragma once

#include <string>
#include <string_view>

// Windows names files and passes arguments as UTF-16 code units, which need
// not pair up. Those units are carried in the program's byte strings as
// WTF-8: UTF-8, except that a surrogate without its partner is written as
// its own three-byte sequence. Valid UTF-16 gives exactly its UTF-8, every
// sequence of units comes back unchanged, and a lone surrogate is still
// refused wherever UTF-8 text is required.
namespace vask::base {

// The WTF-8 bytes of any sequence of UTF-16 code units.
std::string wtf8_from_utf16(std::u16string_view units);

// The UTF-16 code units of WTF-8 bytes; bytes that are not WTF-8 become
// U+FFFD each maximal subpart, as in UTF-8 decoding.
std::u16string utf16_from_wtf8(std::string_view bytes);

}  // namespace vask::base
