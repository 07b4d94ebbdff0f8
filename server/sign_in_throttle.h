#pragma once

// Password guessing, counted over a quarter of an hour three ways:
// * per account and network (see address_group): after a few failures each further attempt
//   waits, twice as long as the one before, so one network cannot guess one password for long,
//   nor lock the account for anyone else;
// * per network, across accounts: one network trying many accounts;
// * per account, across networks: a ceiling far above what one network reaches, against many
//   networks guessing together.
// Past a limit, attempts are refused before any password is checked. An attempt counts as
// failed from its start, so parallel guesses cannot slip past a limit while their passwords
// are checked; it is taken back when it succeeds or when its password was never checked.
// Accounts are known by a keyed hash of their e-mail cut to the longest an address can be, and
// the tables are bounded and forget what has expired, so clients cannot grow them at will.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorlet::server {

inline constexpr std::uint64_t k_sign_in_window_seconds = 15 * 60;
// Failures of one account from one network before its attempts start to wait.
inline constexpr std::uint64_t k_failures_before_delay = 3;

class SignInThrottle {
 public:
  using Clock = std::function<std::uint64_t()>;  // seconds

  SignInThrottle(std::uint64_t failures_per_account, std::uint64_t failures_per_network, Clock now);

  // 0 when the attempt may go ahead, else the seconds until it may.
  std::uint64_t begin_attempt(std::string_view account, std::string_view network);
  // The password was right: the account's failures from this network are forgotten.
  void succeeded(std::string_view account, std::string_view network);
  // The password was wrong.
  void failed(std::string_view account, std::string_view network);
  // The password was never checked (the server was busy): the attempt is taken back.
  void abandoned(std::string_view account, std::string_view network);

  // Entries in the tables, all kinds together.
  std::size_t entries() const;

 private:
  using Key = std::uint64_t;

  // Failures over the window as a leaky bucket: each adds `window / limit`, time drains it,
  // and it holds at most `limit` failures. Times are in units of 1/limit s to stay whole.
  struct Bucket {
    std::uint64_t full_until = 0;  // when it drains empty
  };
  // The failures of one account from one network, forgotten a window after the last attempt.
  // Waits count from the latest attempt's start or failure.
  struct Streak {
    std::uint64_t failures = 0;
    std::uint64_t in_flight = 0;  // attempts begun and not yet settled
    std::uint64_t last_attempt = 0;
  };
  struct Keys {
    Key account;
    Key network;
    Key pair;
  };

  Keys keys_of(std::string_view account, std::string_view network) const;
  std::uint64_t bucket_wait(const std::unordered_map<Key, Bucket>& buckets, Key key,
                            std::uint64_t limit, std::uint64_t now) const;
  std::uint64_t streak_wait(Key key, std::uint64_t now) const;
  void add_failure(std::unordered_map<Key, Bucket>& buckets, Key key, std::uint64_t limit,
                   std::uint64_t now);
  static void take_back(std::unordered_map<Key, Bucket>& buckets, Key key);

  std::uint64_t per_account_;
  std::uint64_t per_network_;
  Clock now_;
  unsigned char hash_key_[16];
  mutable std::mutex mutex_;
  std::unordered_map<Key, Bucket> by_account_;
  std::unordered_map<Key, Bucket> by_network_;
  std::unordered_map<Key, Streak> streaks_;
};

}  // namespace quorlet::server
