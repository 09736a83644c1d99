#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vask {

// The one failure value. `message` is what the user sees; `cause` travels
// with it for the program's own use and is never shown.
struct CiError {
  std::string message;
  std::string cause;
};

// A value or a CiError. Failures are handed up unchanged; only the entry
// reports them.
template <class T>
class [[nodiscard]] Result {
 public:
  template <class U = T>
    requires(std::is_convertible_v<U &&, T> && !std::is_same_v<std::decay_t<U>, CiError> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(CiError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }

  const CiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, CiError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(CiError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const CiError& error() const { return error_; }

 private:
  CiError error_;
  bool failed_ = false;
};

// Success of a Result<void>.
inline Result<void> success() { return {}; }

}  // namespace vask
