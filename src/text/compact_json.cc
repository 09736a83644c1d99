#include "text/compact_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/utf8.h"

namespace vask::text {
namespace {

using json = nlohmann::json;

// Where the text goes: a string, or a stream in chunks.
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  StringSink& operator+=(char c) {
    out_ += c;
    return *this;
  }
  StringSink& operator+=(std::string_view text) {
    out_ += text;
    return *this;
  }
  void append(const char* data, std::size_t size) { out_.append(data, size); }

 private:
  std::string& out_;
};

// Large documents leave in 64 KiB writes instead of being built whole first.
class StreamSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  ~StreamSink() { flush(); }
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  StreamSink& operator+=(char c) {
    if (used_ == sizeof chunk_) flush();
    chunk_[used_++] = c;
    return *this;
  }
  StreamSink& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  void append(const char* data, std::size_t size) {
    if (size > sizeof chunk_ - used_) {
      flush();
      if (size >= sizeof chunk_) {
        out_.write(data, static_cast<std::streamsize>(size));
        return;
      }
    }
    std::memcpy(chunk_ + used_, data, size);
    used_ += size;
  }
  void flush() {
    if (used_ > 0) out_.write(chunk_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  std::ostream& out_;
  char chunk_[65536];
  std::size_t used_ = 0;
};

// Whether any of the eight bytes in `word` must be escaped: a control
// character below U+0020, a quotation mark or a reverse solidus. Bytes of
// multi-byte UTF-8 characters (0x80 and above) never match.
bool needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighBits;
  return (below_space | has_zero_byte(word ^ ('"' * kOnes)) | has_zero_byte(word ^ ('\\' * kOnes))) != 0;
}

// Appends `text` (valid UTF-8) quoted and escaped. Runs of bytes that need
// no escape are copied in one piece, found eight bytes at a time: log lines
// are mostly such runs.
template <class Sink>
void append_string(Sink& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    std::uint64_t word;
    if (size - i >= sizeof word) {
      std::memcpy(&word, data + i, sizeof word);
      if (!needs_escape(word)) {
        i += sizeof word;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(data + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    run = ++i;
  }
  out.append(data + run, size - run);
  out += '"';
}

template <class Sink, class Integer>
void append_integer(Sink& out, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The shortest digits that read back as the same double, laid out as the
// library lays its numbers out: plain decimals with at least one fractional
// digit for decimal exponents from -4 to 15 ("100.0", "0.0001"), otherwise
// one digit, the rest after a point, and a signed exponent of at least two
// digits ("1e+23", "1.5e-05"). Values that are not finite are null.
template <class Sink>
void append_float(Sink& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char scientific[32];
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  char digits[24];
  std::size_t k = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[k++] = c;
  }
  // The value is 0.digits times ten to the power n.
  const int n = exponent + 1;
  const std::string_view all(digits, k);
  if (static_cast<int>(k) <= n && n <= 15) {
    out += all;
    out += std::string_view("000000000000000", static_cast<std::size_t>(n) - k);
    out += ".0";
  } else if (0 < n && n <= 15) {
    out += all.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += all.substr(static_cast<std::size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0.";
    out += std::string_view("0000", static_cast<std::size_t>(-n));
    out += all;
  } else {
    out += all.substr(0, 1);
    if (k > 1) {
      out += '.';
      out += all.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    append_integer(out, magnitude);
  }
}

// Whether every string and member name in `value` is valid UTF-8, the one
// thing that keeps a value from being written.
bool strings_are_utf8(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!base::is_valid_utf8(key) || !strings_are_utf8(member)) return false;
      }
      return true;
    case json::value_t::array:
      for (const json& element : value.get_ref<const json::array_t&>()) {
        if (!strings_are_utf8(element)) return false;
      }
      return true;
    case json::value_t::string:
      return base::is_valid_utf8(value.get_ref<const std::string&>());
    default:
      return true;
  }
}

// Writes `value`, whose strings are known to be valid UTF-8.
template <class Sink>
void append_value(Sink& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value.get_ref<const json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case json::value_t::null:
      out += "null";
      return;
    case json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case json::value_t::number_float:
      append_float(out, value.get<double>());
      return;
    default:
      // Kinds a parsed document never holds (binary, discarded) keep the
      // library's own form.
      out += value.dump(-1, ' ', false, json::error_handler_t::strict);
      return;
  }
}

// Only a string that is not valid UTF-8 stops the fast writer. The user
// gets a text of ours; the library's description of the fault (which names
// its own internals) travels as the cause.
CiError invalid_text(const json& value) {
  try {
    static_cast<void>(value.dump(-1, ' ', false, json::error_handler_t::strict));
  } catch (const json::exception& e) {
    return CiError{kNotUtf8Text, e.what()};
  }
  return CiError{kNotUtf8Text, "invalid UTF-8 in a JSON string"};
}

}  // namespace

Result<std::string> compact_json(const nlohmann::json& value) {
  if (!strings_are_utf8(value)) return invalid_text(value);
  std::string text;
  StringSink out(text);
  append_value(out, value);
  return text;
}

Result<void> write_compact_json(const nlohmann::json& value, std::ostream& out) {
  // Checked whole first, so a document that cannot be written leaves
  // nothing behind.
  if (!strings_are_utf8(value)) return invalid_text(value);
  StreamSink sink(out);
  append_value(sink, value);
  return success();
}

std::string compact_json_value(const nlohmann::json& value) {
  // The library's writer puts U+FFFD in place of bytes that are not UTF-8.
  if (!strings_are_utf8(value)) return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string text;
  StringSink out(text);
  append_value(out, value);
  return text;
}

}  // namespace vask::text
