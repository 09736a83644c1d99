#include "api/json_body.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vask::api {
namespace {

// The body's bytes, one chunk at a time, with the first read failure kept.
class ChunkedBody {
 public:
  explicit ChunkedBody(BodyReader& body) : body_(body) {}

  // The next chunk; empty once the body has ended or failed.
  std::string_view next() {
    if (ended_) return {};
    auto got = body_.read(chunk_, sizeof chunk_);
    if (!got) {
      failure_ = got.error();
      ended_ = true;
      return {};
    }
    ended_ = *got == 0;
    // The library's parser takes a NUL byte for the end of its input, so a
    // document followed by NUL and anything at all would pass. No JSON text
    // holds a raw NUL, so one anywhere makes the body not a document.
    if (std::memchr(chunk_, '\0', *got) != nullptr) holds_nul_ = true;
    return {chunk_, *got};
  }
  std::optional<CiError>& failure() { return failure_; }
  bool holds_nul() const { return holds_nul_; }

 private:
  BodyReader& body_;
  char chunk_[65536];
  bool ended_ = false;
  bool holds_nul_ = false;
  std::optional<CiError> failure_;
};

// An input iterator over the body for the library's parser, which reads it a
// byte at a time: the current chunk is kept as two pointers, so a byte costs
// what it costs over a string. A default-constructed iterator is the end; any
// other reaches it when the body ends or fails.
class BodyIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  BodyIterator() = default;
  explicit BodyIterator(ChunkedBody& body) : body_(&body) {}

  reference operator*() const { return *at_; }
  BodyIterator& operator++() {
    ++at_;
    return *this;
  }
  BodyIterator operator++(int) {
    BodyIterator before = *this;
    ++at_;
    return before;
  }
  // The parser compares its iterator with the end for every byte: while the
  // chunk lasts that is one comparison of two pointers.
  friend bool operator==(const BodyIterator& a, const BodyIterator& b) {
    if (b.body_ == nullptr) return a.at_ == a.end_ && !a.refill();
    if (a.body_ == nullptr) return b.at_ == b.end_ && !b.refill();
    return (a.at_ == a.end_ && !a.refill()) == (b.at_ == b.end_ && !b.refill());
  }

 private:
  // Reads the next chunk once the current one is used up; false when the
  // body has ended or failed.
  [[gnu::noinline]] bool refill() const {
    if (body_ == nullptr) return false;
    const std::string_view chunk = body_->next();
    at_ = chunk.data();
    end_ = chunk.data() + chunk.size();
    return at_ != end_;
  }

  ChunkedBody* body_ = nullptr;
  mutable const char* at_ = nullptr;
  mutable const char* end_ = nullptr;
};

}  // namespace

// Copying, comparing and writing a JSON value recurse once per level of
// nesting, so a document nested a few hundred thousand levels deep (a couple
// of megabytes from the service) would exhaust the stack in the status and
// watch commands. Real documents are a handful of levels deep.
Result<nlohmann::json> parse_json_body(BodyReader& body) {
  ChunkedBody chunks(body);
  bool too_deep = false;
  const auto depth_check = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      too_deep = true;
      throw std::length_error("JSON nested too deeply");
    }
    return true;
  };
  Result<nlohmann::json> document = CiError{};
  try {
    document = nlohmann::json::parse(BodyIterator(chunks), BodyIterator(), depth_check);
  } catch (const nlohmann::json::exception& e) {
    document = CiError{e.what(), {}};
  } catch (const std::length_error&) {
    if (!too_deep) throw;
    document = CiError{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", {}};
  }
  if (chunks.failure()) {
    // A body cut short is a read failure, whatever the parser made of the
    // part that came.
    return *chunks.failure();
  }
  if (chunks.holds_nul() && document.ok()) document = CiError{"the body holds a NUL byte", {}};
  return document;
}

}  // namespace vask::api
