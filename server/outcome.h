#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quorlet::server {

// Why a request failed: the HTTP status, the short OAuth error code for the auth endpoints
// (empty elsewhere) and a message meant for the person who reads the client's error text.
struct Failure {
  int status = 500;
  std::string code;
  std::string message;
  std::uint64_t retry_after = 0;  // seconds, for a Retry-After header; 0: none
};

// A value or the Failure that the route turns into its error answer.
template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace quorlet::server
