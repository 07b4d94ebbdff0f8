#pragma once

// Password guessing: failed sign-ins are counted per account and per client address over a
// sliding window, and past either limit further attempts are refused before any password is
// checked. An attempt counts as failed from its start, so parallel guesses cannot slip past
// the limit while their passwords are being checked.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorlet::server {

inline constexpr std::uint64_t k_sign_in_window_seconds = 15 * 60;

class SignInThrottle {
 public:
  using Clock = std::function<std::uint64_t()>;  // seconds

  SignInThrottle(std::uint64_t failures_per_account, std::uint64_t failures_per_address, Clock now);

  // 0 when the attempt may go ahead (it is then counted as failed until `succeeded`), else
  // the seconds until the oldest counted failure leaves the window.
  std::uint64_t begin_attempt(std::string_view account, std::string_view address);
  // The account's failures are forgotten; the address keeps its others.
  void succeeded(std::string_view account, std::string_view address);

 private:
  using Failures = std::unordered_map<std::string, std::deque<std::uint64_t>>;

  std::uint64_t wait_for(Failures& failures, const std::string& key, std::uint64_t limit,
                         std::uint64_t now) const;
  void count(Failures& failures, const std::string& key, std::uint64_t limit, std::uint64_t now);

  std::uint64_t per_account_;
  std::uint64_t per_address_;
  Clock now_;
  std::mutex mutex_;
  Failures by_account_;
  Failures by_address_;
};

}  // namespace quorlet::server
