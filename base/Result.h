#pragma once
// How a call of the ground floor's file and archive layer ends: its value, or why there is none as
// one plain sentence that can be shown as it is. Nothing in that layer throws.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmora::base {

struct Failure {
  std::string why;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool Ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return Ok(); }

  // The value; only when Ok().
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // The sentence; empty when Ok().
  const std::string& Why() const {
    static const std::string none;
    return Ok() ? none : std::get<1>(state_).why;
  }

 private:
  std::variant<T, Failure> state_;
};

// A call that gives nothing back but can fail.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool Ok() const noexcept { return !failure_; }
  explicit operator bool() const noexcept { return Ok(); }
  const std::string& Why() const {
    static const std::string none;
    return failure_ ? failure_->why : none;
  }

 private:
  std::optional<Failure> failure_;
};

}  // namespace velmora::base
