// The WHATWG basic URL parser (without state overrides, which only the
// setters of a URL object need) and the URL serialiser. The parser works on
// UTF-8 bytes: every delimiter it looks for is ASCII, and a non-ASCII code
// point is percent-encoded byte by byte, which is what encoding it as UTF-8
// and then percent-encoding would give.
#include "url/url.h"

#include <idn2.h>
#include <stdlib.h>

#include <array>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace vask::url {
namespace {

using base::ascii_iequals;
using base::ascii_lower;
using base::decode_utf8;
using base::Utf8Char;

// These are the failures that end a parse. Input that is merely untidy, such as a backslash
// standing in for a slash in a special URL, is accepted with no message.
const char kNoBase[] = "relative URL without a base";
const char kOpaqueBase[] = "relative URL with a cannot-be-a-base base";
const char kEmptyHost[] = "empty host";
const char kBadPort[] = "invalid port number";
const char kBadIpv4[] = "invalid IPv4 address";
const char kBadIpv6[] = "invalid IPv6 address";
const char kBadIdn[] = "invalid international domain name";
const char kBadDomainChar[] = "invalid domain character";
const char kBadHostChar[] = "invalid host character";

// Input bytes are widened through unsigned char to 0-255, so -1 cannot collide with a real byte.
// The character tests below are false for it, which lets loops such as `while (is_digit(at(p)))`
// stop at the end without a length check.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Call it only for bytes that pass is_hex. Setting bit 0x20 folds upper case onto lower: 'B'
// (0x42) becomes 'b' (0x62), giving 1 + 10 = 11.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
// The standard's percent-encode sets, each a superset of the one before.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Every set encodes controls, DEL and all bytes above 0x7F, so output built through it is
// printable ASCII. '%' is in none of the sets: escapes already in the input pass through unchanged
// instead of "%41" turning into "%2541".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return in_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return in_set(c, EncodeSet::kQuery) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

void percent_encode_into(std::string& out, unsigned char c, EncodeSet set) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!in_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (unsigned char c : text) percent_encode_into(out, c, set);
  return out;
}

// Decodes one pass only, so "%2541" gives "%41". A '%' without two hex digits after it is copied
// literally. The result is raw bytes and may be invalid UTF-8 or contain NUL, which is why
// parse_host repairs and checks it afterwards.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The input is a string of code points to the standard; bytes that are not
// UTF-8 become U+FFFD as the WHATWG UTF-8 decoder would replace them.
std::string replace_invalid_utf8(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_utf8(s, i);
    if (c.valid) out.append(s.substr(i, c.length));
    else out += "\xEF\xBF\xBD";
    i += c.length;
  }
  return out;
}

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// '%' is refused here but not by is_forbidden_host_char: a domain has already been
// percent-decoded, so a '%' left over is a stray one, while an opaque host keeps its escapes as
// written.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part, so callers may use back() without a check: "" gives one empty
// part and "a." gives "a" and "". The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                   : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// An IPv4 part in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix).
// Values are capped just above 2^32, which every caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A lone "0" never gets here because of the size test, so it is read as decimal zero. "010" is
    // 8, and "08" fails since 8 is not an octal digit. In the branch above, a bare "0x" leaves no
    // digits and yields 0.
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // The cap is applied after each digit, so the next step computes at most 2^33 * 16 + 15 and 64
    // bits cannot overflow, however long the number is.
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

// Decides whether a host is treated as an IPv4 address or as a name, looking only at the last
// label; one trailing dot is ignored. "a.0x1" counts as a number, so parse_ipv4 then refuses it
// rather than letting it through as a name.
bool ends_in_a_number(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // The digit test is needed besides parse_ipv4_number: "09" is not a valid octal number, yet a
  // host ending in it must reach parse_ipv4 and fail there, not pass as a domain.
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

// Accepts one to four numbers. All but the last fill one byte each from the left, and the last
// fills all the bytes that remain.
Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return CiError{kBadIpv4, {}};
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return CiError{kBadIpv4, {}};
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return CiError{kBadIpv4, {}};
  }
  // With n numbers the last one has 5 - n bytes to fill. For "127.1" that is 3 bytes, so the limit
  // is 2^24; for a single number it is 2^32.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return CiError{kBadIpv4, {}};
  }
  std::uint64_t address = numbers.back();
  // "127.1" starts from 1 and adds 127 << 24, which is written out as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Takes the text between the brackets and returns the canonical form with the brackets put back.
// The first part fills `address` from the left, the second moves the pieces after "::" to the
// right end, and the last one serialises.
Result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // Index of the first piece after "::", or empty if none was seen. The "::" itself advances
  // `piece` by one, because it stands for at least one zero piece.
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const CiError bad{kBadIpv6, {}};
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return bad;
    if (at(p) == ':') {
      // A second "::" would leave it open how many zeros each of them stands for.
      if (compress) return bad;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return bad;
      // The digits just read as hexadecimal were really the first decimal number of an embedded
      // IPv4 address, so go back and read them again.
      p -= length;
      // The four IPv4 numbers take two 16-bit pieces, so at most six may come before. This also
      // keeps the writes to address[piece] below within the array.
      if (piece > 6) return bad;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad;
          }
        }
        if (!is_digit(at(p))) return bad;
        while (is_digit(at(p))) {
          const unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return bad;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return bad;
          ++p;
        }
        // Two numbers share one piece: 192 and then 168 give 192 * 0x100 + 168 = 0xC0A8. `piece`
        // therefore moves on only after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something: "1:" fails here, while "1::" passes because
      // its second colon is taken by the check at the top of the loop.
      if (at(p) == kEof) return bad;
    } else if (at(p) != kEof) {
      return bad;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, and zeros come back in exchange. For
    // "::1", compress is 1 and piece is 2, so one swap puts address[1] into address[7].
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad;
  }

  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Since best_len starts at 1, a single zero piece is never compressed, and the strict
    // comparison keeps the earlier of two equally long runs.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before has already written its own ':', so only one more is needed unless the
      // run opens the address. 1:0:0:0:0:0:0:1 is written as "1:" + ":" + "1".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string hex;
    unsigned v = address[i];
    do {
      hex.insert(hex.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// The host of a non-special scheme: it is neither decoded, lower-cased nor tried as IPv4. An empty
// input yields an empty host, which such schemes may have.
Result<std::string> parse_opaque_host(std::string_view input) {
  for (unsigned char c : input) {
    if (is_forbidden_host_char(c)) return CiError{kBadHostChar, {}};
  }
  return percent_encode(input, EncodeSet::kC0Control);
}

// UTS #46 ToASCII as the URL standard calls it: no hyphen checks, no STD3
// rules, no DNS length limits, non-transitional. An ASCII name with no
// punycode label maps to itself lower-cased, so only the others go to libidn2.
Result<std::string> domain_to_ascii(const std::string& domain) {
  bool needs_idna = false;
  for (unsigned char c : domain) needs_idna = needs_idna || c >= 0x80;
  // An ASCII label that begins with "xn--" has to go through libidn2 too, because its punycode
  // must be checked and not just lower-cased.
  for (auto label : split_dots(domain)) {
    needs_idna = needs_idna || (label.size() >= 4 && ascii_iequals(label.substr(0, 4), "xn--"));
  }
  std::string ascii;
  if (!needs_idna) {
    ascii = domain;
    for (char& c : ascii) c = ascii_lower(c);
  } else {
    char* output = nullptr;
    // The name is passed as a C string. That loses nothing, because parse_host has already refused
    // an embedded NUL.
    if (idn2_to_ascii_8z(domain.c_str(), &output, IDN2_NONTRANSITIONAL) != IDN2_OK) {
      return CiError{kBadIdn, {}};
    }
    // libidn2 allocated the buffer, so it is copied before being handed back to idn2_free.
    ascii = output;
    idn2_free(output);
  }
  if (ascii.empty()) return CiError{kEmptyHost, {}};
  return ascii;
}

// The order matters for special hosts: decode, repair UTF-8, refuse bad ASCII, map to ASCII, check
// again, and only then look for IPv4. Anything moved ahead of the decoding could be bypassed by
// writing the character as an escape.
Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return CiError{kBadIpv6, {}};
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);
  const std::string domain = replace_invalid_utf8(percent_decode(input));
  // An ASCII character refused here would come out of the IDNA mapping
  // unchanged and be refused afterwards; checking first names the real fault.
  for (unsigned char c : domain) {
    if (c < 0x80 && is_forbidden_domain_char(c)) return CiError{kBadDomainChar, {}};
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // The check is repeated because the IDNA mapping can turn non-ASCII characters into ASCII ones
  // that are forbidden in a domain.
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_char(c)) return CiError{kBadDomainChar, {}};
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// "file" is special but has no port, so it falls through to the empty result, as do unknown
// schemes.
std::optional<std::uint16_t> default_port_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must be a whole path segment: "C:/x" and "C|" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Percent-encoded dots count as dots. The path buffer keeps '%' as it was typed, so the encoded
// forms arrive here undecoded and must be compared as text.
bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// The URL record while it is being built; the path is a list of segments.
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;
  // When this is set the URL has no hierarchical path, and `path` stays empty and is ignored by
  // url_from.
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const { return is_special_scheme(scheme); }

  void shorten_path() {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }
};

Record record_from(const Url& url) {
  Record r;
  r.scheme = url.scheme;
  r.username = url.username;
  r.password = url.password;
  r.host = url.host;
  r.port = url.port;
  if (url.opaque_path) {
    r.opaque_path = url.path;
  } else if (!url.path.empty()) {
    // "/a/b" holds the segments "a" and "b"; a segment never contains "/".
    std::size_t start = 1;
    // The path "/" gives one empty segment and "/a/" gives "a" and "". url_from puts a "/" before
    // each segment, so both come back exactly as they were.
    for (;;) {
      const auto slash = url.path.find('/', start);
      r.path.push_back(url.path.substr(start, slash == std::string::npos ? slash : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  r.query = url.query;
  r.fragment = url.fragment;
  return r;
}

Url url_from(Record r) {
  Url url;
  url.scheme = std::move(r.scheme);
  url.username = std::move(r.username);
  url.password = std::move(r.password);
  url.host = std::move(r.host);
  url.port = r.port;
  if (r.opaque_path) {
    url.path = std::move(*r.opaque_path);
    url.opaque_path = true;
  } else {
    for (const auto& segment : r.path) url.path += "/" + segment;
  }
  url.query = std::move(r.query);
  url.fragment = std::move(r.fragment);
  return url;
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Spaces and controls are trimmed only at the ends, but tabs and line breaks are dropped
// everywhere, so a URL wrapped over two lines is joined again. basic_parse relies on this having
// run.
std::string preprocess(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : input.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return replace_invalid_utf8(out);
}

// A state machine that reads one byte per round. `base` may be null; the relative states use it
// unchecked, since they are reached only after kNoScheme or kScheme found it non-null.
Result<Url> basic_parse(const std::string& input, const Record* base) {
  Record url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(input.size());

  // Looks at what follows position p, not at p itself. The start is clamped so that a call at the
  // end of the input stays in range.
  auto remaining_starts_with = [&](std::ptrdiff_t p, std::string_view prefix) {
    return std::string_view(input).substr(std::min<std::size_t>(p + 1, input.size()))
               .substr(0, prefix.size()) == prefix;
  };

  // Each round ends with ++p, so a state that does --p hands the same byte to the next state. That
  // is why p is signed: at the first byte it drops to -1 for a moment.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < size ? static_cast<unsigned char>(input[p]) : kEof;
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (url.special() && base && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, "/")) {
            state = State::kPathOrAuthority;
            // p is on the ':'. This step and the loop's own ++p skip the slash, so
            // kPathOrAuthority sees the byte after it: 'b' in "foo:/b".
            ++p;
          } else {
            url.opaque_path = "";
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          // There was no scheme after all, as in "a/b", so start over from the first byte. The
          // loop's ++p turns -1 into 0.
          p = -1;
        }
        break;

      case State::kNoScheme:
        if (!base) return CiError{kNoBase, {}};
        // A base such as "mailto:x" has no segments to resolve against, so only a reference that
        // is just a fragment works with it.
        if (base->opaque_path && c != '#') return CiError{kOpaqueBase, {}};
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::kFragment;
        } else {
          state = base->scheme != "file" ? State::kRelative : State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, "/")) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // Set first, because special() on the next line depends on the scheme.
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            // With an empty reference the base's query survives; any path text drops it together
            // with the last segment. "c" against "/a/b?q" gives "/a/c".
            url.query.reset();
            url.shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // The reference starts with one slash, so it keeps the base's authority but not its path
          // or query.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, "/")) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the user info, so it is put back in encoded
          // form. In "a@b@c" the username becomes "a%40b" and the host is "c"; the '%' survives
          // because no encode set contains it.
          if (at_sign_seen) buffer = "%40" + buffer;
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            // Only the first colon separates name from password. Later ones are encoded: "u:p:q"
            // gives the password "p%3Aq".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url.password : url.username, b,
                                EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return CiError{kEmptyHost, {}};
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
        // Inside brackets a colon belongs to the IPv6 address, so in "[::1]:80" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return CiError{kEmptyHost, {}};
          auto host = parse_host(buffer, url.special());
          if (!host) return host.error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) return CiError{kEmptyHost, {}};
          auto host = parse_host(buffer, url.special());
          if (!host) return host.error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + (d - '0');
              // Checked after every digit so that a long number cannot wrap around; leading zeros
              // do no harm.
              if (port > 65535) return CiError{kBadPort, {}};
            }
            url.port = static_cast<std::uint16_t>(port);
            if (url.port == default_port_of(url.scheme)) url.port.reset();
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return CiError{kBadPort, {}};
        }
        break;

      case State::kFile:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference with its own drive letter replaces the base path entirely: "D:/x" must
            // not end up below "C:/a".
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(p))) {
              url.shorten_path();
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(p)) &&
                !base->path.empty() && is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // A drive letter where the host would be: it stays in the buffer
            // and becomes the first path segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, true);
            if (!host) return host.error();
            // "localhost" and no host mean the same in a file URL, so both are stored as an empty
            // host.
            url.host = *host == "localhost" ? "" : std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (url.special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || c == '/' || (url.special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (url.special() && c == '\\');
          if (is_double_dot(buffer)) {
            url.shorten_path();
            // Without a slash after the dots an empty segment keeps the trailing slash: "/a/b/.."
            // becomes "/a/". With one, as in "/a/b/../c", the next segment follows directly and
            // the result is "/a/c".
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              // Writes "C|" as "C:", the only form shorten_path and kFileSlash recognise as a
              // drive. It applies only to the first segment of a file URL.
              buffer[1] = ':';
            }
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          percent_encode_into(buffer, static_cast<unsigned char>(c), EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          // Only controls and non-ASCII bytes are encoded, so spaces and quotes stay as typed.
          percent_encode_into(*url.opaque_path, static_cast<unsigned char>(c),
                              EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          *url.query += percent_encode(
              buffer, url.special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          // Collected raw and encoded once at the end. Every transition into this state sets
          // url.query first, which makes the dereference above valid.
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          percent_encode_into(*url.fragment, static_cast<unsigned char>(c), EncodeSet::kFragment);
        }
        break;
    }
    // A state may have moved the pointer back from the end, so that the
    // next state still sees the end of input.
    if (p >= size) break;
  }
  return url_from(std::move(url));
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> Url::default_port() const { return default_port_of(scheme); }

// Joins the stored parts without encoding, so they must already be encoded the way basic_parse
// leaves them.
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without "/." the empty first segment would read back as a host.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// A URL without a network origin matches nothing, not even itself; this covers non-special schemes
// and "file". An unset port is compared as the scheme's default.
bool Url::same_origin(const Url& other) const {
  if (!is_special() || scheme == "file" || !host || !other.host) return false;
  return scheme == other.scheme && *host == *other.host &&
         port.value_or(default_port().value_or(0)) ==
             other.port.value_or(other.default_port().value_or(0));
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  if (!base) return basic_parse(preprocess(input), nullptr);
  // Must outlive the call, since basic_parse only holds a pointer to it.
  const Record base_record = record_from(*base);
  return basic_parse(preprocess(input), &base_record);
}

// Encoding for form fields, not for URL parts: a space becomes '+', so a real '+' has to be
// escaped. "a b+c" gives "a+b%2Bc". Unlike the parser's sets it also encodes '%', so text that is
// already encoded gets encoded twice.
std::string form_urlencode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vask::url
