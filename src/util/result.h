// Result<T, E>: a value or a module's error. Failures are values in Lumarel: every fallible operation
// returns one of these, and no exception crosses a module boundary.
//
//   Result<Song, ParseError> parse_song(...);
//   if (auto r = parse_song(text); !r) report(r.error()); else use(*r);
//   return fail(ParseError{...});   // the error side
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace util {

// Marks a value as the error side of a Result, so that T and E may even be the same type.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failure<F> failure) requires std::is_constructible_v<E, F>
      : v_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return assert(ok() && "value() of a failed Result"), std::get<0>(v_); }
  const T& value() const& { return assert(ok() && "value() of a failed Result"), std::get<0>(v_); }
  T&& value() && { return assert(ok() && "value() of a failed Result"), std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return assert(!ok() && "error() of a successful Result"), std::get<1>(v_); }
  E&& error() && { return assert(!ok() && "error() of a successful Result"), std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// A fallible operation with nothing to return.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F>
  Result(Failure<F> failure) requires std::is_constructible_v<E, F> : error_(E(std::move(failure.error))) {}

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  const E& error() const& { return assert(!ok() && "error() of a successful Result"), *error_; }
  E&& error() && { return assert(!ok() && "error() of a successful Result"), std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace util
