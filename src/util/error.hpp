#pragma once
// Failures travel as values: an Error carries a display text and the chain of causes beneath it.

#include <fmt/core.h>

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmor {

class Error {
public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  template <typename... Args>
  static Error format(fmt::format_string<Args...> f, Args&&... args) {
    return Error(fmt::format(f, std::forward<Args>(args)...));
  }

  // The outermost message only, as shown in the error popup and on the fatal path.
  const std::string& message() const { return message_; }
  // Causes from the nearest to the deepest.
  const std::vector<std::string>& causes() const { return causes_; }

  // Wraps this error under a new outer message; the old message becomes the first cause.
  Error context(std::string outer) && {
    Error wrapped(std::move(outer));
    wrapped.causes_.reserve(causes_.size() + 1);
    wrapped.causes_.push_back(std::move(message_));
    for (auto& c : causes_) wrapped.causes_.push_back(std::move(c));
    return wrapped;
  }
  Error context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

  // Adds a cause below the deepest one.
  Error& caused_by(std::string cause) {
    causes_.push_back(std::move(cause));
    return *this;
  }

  // The message followed by every cause, each after ": ".
  std::string alternate() const;

  bool operator==(const Error&) const = default;

private:
  std::string message_;
  std::vector<std::string> causes_;
};

// A value or an Error. Small on purpose: C++20 has no std::expected.
template <typename T>
class [[nodiscard]] Result {
public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(std::move(data_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const Error& error() const& {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(data_);
  }
  Error&& error() && {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(std::move(data_));
  }

  T value_or(T fallback) const& { return ok() ? std::get<0>(data_) : std::move(fallback); }

private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& {
    assert(!ok() && "error() of a successful Result");
    return *error_;
  }
  Error&& error() && {
    assert(!ok() && "error() of a successful Result");
    return std::move(*error_);
  }

private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace velmor

// Propagates a failed Result from the enclosing function; the expression's value is dropped.
#define VELMOR_TRY(expr)                                                        \
  do {                                                                          \
    auto&& velmor_try_result_ = (expr);                                         \
    if (!velmor_try_result_.ok()) return std::move(velmor_try_result_).error(); \
  } while (false)
