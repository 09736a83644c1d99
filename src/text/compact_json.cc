#include "text/compact_json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string_view>

#include "platform/utf8.h"

namespace vask::text {
namespace {

using json = nlohmann::json;

// Where the text goes: a string, a stream in chunks, or nowhere (a pass
// that only checks the strings).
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

class DiscardingSink {
 public:
  DiscardingSink& operator+=(char) { return *this; }
  DiscardingSink& operator+=(std::string_view) { return *this; }
  void append(const char*, std::size_t) {}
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

// Appends `text` quoted and escaped; false when it is not valid UTF-8. Runs
// of plain bytes are copied in one piece: log lines are mostly such runs.
template <class Sink>
bool append_string(Sink& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const platform::Utf8Char decoded = platform::decode_utf8(text, i);
      if (!decoded.valid) return false;
      i += decoded.length;
      continue;
    }
    out.append(text.data() + run, i - run);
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
  out.append(text.data() + run, text.size() - run);
  out += '"';
  return true;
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

template <class Sink>
bool append_value(Sink& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        if (!append_string(out, key)) return false;
        out += ':';
        if (!append_value(out, member)) return false;
      }
      out += '}';
      return true;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        if (!append_value(out, element)) return false;
      }
      out += ']';
      return true;
    }
    case json::value_t::string:
      return append_string(out, value.get_ref<const std::string&>());
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case json::value_t::null:
      out += "null";
      return true;
    case json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return true;
    case json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return true;
    case json::value_t::number_float:
      append_float(out, value.get<double>());
      return true;
    default:
      // Kinds a parsed document never holds (binary, discarded) keep the
      // library's own form.
      out += value.dump(-1, ' ', false, json::error_handler_t::strict);
      return true;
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
  std::string text;
  StringSink out(text);
  if (append_value(out, value)) return text;
  return invalid_text(value);
}

Result<void> write_compact_json(const nlohmann::json& value, std::ostream& out) {
  // Checked whole first, so a document that cannot be written leaves
  // nothing behind.
  DiscardingSink check;
  if (!append_value(check, value)) return invalid_text(value);
  StreamSink sink(out);
  append_value(sink, value);
  return success();
}

std::string compact_json_value(const nlohmann::json& value) {
  std::string text;
  StringSink out(text);
  if (append_value(out, value)) return text;
  // Only a string that is not valid UTF-8 gets here; the library's writer
  // puts U+FFFD in its place.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vask::text
