#include "api/json_body.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vask::api {
namespace {

// The body's bytes, one chunk at a time, with the first read failure kept.
class ChunkedBody {
 public:
  explicit ChunkedBody(BodyReader& body) : body_(body) {}

  // True while a byte is available at the current position; reads the next
  // chunk when the current one is used up.
  bool has_byte() {
    if (at_ < size_) return true;
    if (ended_) return false;
    auto got = body_.read(chunk_, sizeof chunk_);
    if (!got) {
      failure_ = got.error();
      ended_ = true;
      return false;
    }
    at_ = 0;
    size_ = *got;
    ended_ = size_ == 0;
    return !ended_;
  }
  const char& byte() const { return chunk_[at_]; }
  void advance() { ++at_; }
  std::optional<CiError>& failure() { return failure_; }

 private:
  BodyReader& body_;
  char chunk_[65536];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
  std::optional<CiError> failure_;
};

// An input iterator over the body for the library's parser. A
// default-constructed iterator is the end; any other reaches it when the
// body ends or fails.
class BodyIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  BodyIterator() = default;
  explicit BodyIterator(ChunkedBody& body) : body_(&body) {}

  reference operator*() const { return body_->byte(); }
  BodyIterator& operator++() {
    body_->advance();
    return *this;
  }
  BodyIterator operator++(int) {
    BodyIterator before = *this;
    body_->advance();
    return before;
  }
  bool operator==(const BodyIterator& other) const { return at_end() == other.at_end(); }

 private:
  bool at_end() const { return body_ == nullptr || !body_->has_byte(); }
  ChunkedBody* body_ = nullptr;
};

}  // namespace

// Copying, comparing and writing a JSON value recurse once per level of
// nesting, so a document nested a few hundred thousand levels deep (a couple
// of megabytes from the service) would exhaust the stack in the status and
// watch commands. Real documents are a handful of levels deep.
ParsedJsonBody parse_json_body(BodyReader& body) {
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
    return {*chunks.failure(), std::move(chunks.failure())};
  }
  return {std::move(document), std::nullopt};
}

}  // namespace vask::api
