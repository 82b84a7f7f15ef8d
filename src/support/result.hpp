/*
 * Carries either a value or an error text back to the caller. Both constructors convert
 * implicitly, so a function can return a plain value or the answer of fail(), and callers test the
 * result before reading either side.
 */
#pragma once
// Errors as values: a command body answers either its value or an error text.

#include <string>
#include <utility>
#include <variant>

namespace doroze {

struct Err {
  std::string text;
};

inline Err fail(std::string text) { return Err{std::move(text)}; }

// The variant's index decides success. Reading the side that is not held, such as value() after a
// failure, throws std::bad_variant_access.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Err err) : state_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  Err take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Err> state_;
};

// With no value to hold, a flag marks failure, so an error with an empty text still counts as one.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err err) : error_(std::move(err.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Err take_error() && { return Err{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace doroze
