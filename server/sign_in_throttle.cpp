/*
 * Decides whether a password attempt may start and records how it ended. begin_attempt hashes
 * account and network into three keys, takes the longest wait of two leaky buckets and a streak,
 * and counts the attempt in all three tables when that wait is 0. Each admitted attempt must then
 * be settled by one call of succeeded, failed or abandoned with the same account and network. One
 * mutex guards the tables, so checking and counting happen as one step.
 */
#include "server/sign_in_throttle.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace quorlet::server {

namespace {

// No e-mail address is longer (64 characters before the "@", 255 after).
constexpr std::size_t k_longest_email = 320;
// Per table; with the fixed-size entries, a few megabytes at most.
constexpr std::size_t k_max_entries = 16384;

// keys_of copies a whole digest into a Key, and the header declares the hash key as a plain
// 16-byte array; both depend on these sizes.
static_assert(crypto_shorthash_BYTES == sizeof(std::uint64_t));
static_assert(crypto_shorthash_KEYBYTES == 16);

// The third failure gives 1 s, the fourth 2 s, the twelfth 512 s; the thirteenth would give 1024 s
// and is capped at 900. The cut at 20 doublings keeps the shift below the 64-bit width.
std::uint64_t delay_after(std::uint64_t failures) {
  if (failures < k_failures_before_delay) return 0;
  const std::uint64_t doublings = failures - k_failures_before_delay;
  return doublings >= 20
             ? k_sign_in_window_seconds
             : std::min<std::uint64_t>(std::uint64_t{1} << doublings, k_sign_in_window_seconds);
}

// Room for a new key: what has expired goes, and when live entries alone fill the table, the
// oldest quarter of them (filling it takes thousands of checked passwords).
template <class Value, class Expired, class Age>
void make_room(std::unordered_map<std::uint64_t, Value>& table, std::uint64_t key, Expired expired,
               Age age) {
  if (table.size() < k_max_entries || table.contains(key)) return;
  std::erase_if(table, [&](const auto& entry) { return expired(entry.second); });
  if (table.size() < k_max_entries) return;
  std::vector<std::uint64_t> ages;
  ages.reserve(table.size());
  for (const auto& [unused, value] : table)
    ages.push_back(age(value));
  // In a table of 16384 the cut is the 4097th smallest age. Entries equal to it go as well, so
  // ties can remove more than a quarter.
  const auto quarter = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 4);
  std::nth_element(ages.begin(), quarter, ages.end());
  const std::uint64_t cut = *quarter;
  std::erase_if(table, [&](const auto& entry) { return age(entry.second) <= cut; });
}

}  // namespace

// Limits are raised to at least 1 because bucket_wait divides by the limit and subtracts 1 from
// it. The hash key is random per object, so keys mean nothing outside it.
SignInThrottle::SignInThrottle(std::uint64_t failures_per_account,
                               std::uint64_t failures_per_network, Clock now)
    : per_account_(std::max<std::uint64_t>(failures_per_account, 1)),
      per_network_(std::max<std::uint64_t>(failures_per_network, 1)),
      now_(std::move(now)) {
  crypto_shorthash_keygen(hash_key_);
}

SignInThrottle::Keys SignInThrottle::keys_of(std::string_view account,
                                             std::string_view network) const {
  // E-mail addresses name one account whatever their ASCII case.
  std::string email(account.substr(0, k_longest_email));
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The kind letter keeps the three sorts of key apart, and the zero byte marks where the first
  // part ends, so "ab" with "c" differs from "a" with "bc".
  const auto hash = [this](char kind, std::string_view first, std::string_view second) {
    std::string input;
    input.reserve(2 + first.size() + second.size());
    input.push_back(kind);
    input.append(first);
    input.push_back('\0');
    input.append(second);
    unsigned char digest[crypto_shorthash_BYTES];
    crypto_shorthash(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                     hash_key_);
    Key key;
    std::memcpy(&key, digest, sizeof key);
    return key;
  };
  return {hash('a', email, ""), hash('n', network, ""), hash('p', email, network)};
}

// With a limit of 5, a failure adds 900 units of 1/5 s. Five failures at second 1000 fill the
// bucket until 5000 + 4500 = 9500; room is 3600, so the wait is (900 + 4) / 5 = 180 s. Rounding up
// ensures that waiting this long is enough.
std::uint64_t SignInThrottle::bucket_wait(const std::unordered_map<Key, Bucket>& buckets, Key key,
                                          std::uint64_t limit, std::uint64_t now) const {
  const auto found = buckets.find(key);
  if (found == buckets.end()) return 0;
  const std::uint64_t now_units = now * limit;
  const std::uint64_t room = (limit - 1) * k_sign_in_window_seconds;
  const std::uint64_t full_until = found->second.full_until;
  if (full_until <= now_units + room) return 0;
  return (full_until - now_units - room + limit - 1) / limit;
}

std::uint64_t SignInThrottle::streak_wait(Key key, std::uint64_t now) const {
  const auto found = streaks_.find(key);
  if (found == streaks_.end()) return 0;
  const Streak& streak = found->second;
  // Unsettled attempts count as failures: two failures and one in flight already give a delay of 1
  // s.
  const std::uint64_t allowed_at =
      streak.last_attempt + delay_after(streak.failures + streak.in_flight);
  return allowed_at > now ? allowed_at - now : 0;
}

void SignInThrottle::add_failure(std::unordered_map<Key, Bucket>& buckets, Key key,
                                 std::uint64_t limit, std::uint64_t now) {
  const std::uint64_t now_units = now * limit;
  make_room(
      buckets, key, [now_units](const Bucket& bucket) { return bucket.full_until <= now_units; },
      [](const Bucket& bucket) { return bucket.full_until; });
  Bucket& bucket = buckets[key];
  // A bucket that has drained starts from now, so idle time earns no credit.
  bucket.full_until = std::max(bucket.full_until, now_units) + k_sign_in_window_seconds;
}

void SignInThrottle::take_back(std::unordered_map<Key, Bucket>& buckets, Key key) {
  if (const auto found = buckets.find(key); found != buckets.end()) {
    auto& full_until = found->second.full_until;
    // The times are unsigned, so the subtraction stops at 0 instead of wrapping.
    full_until = full_until > k_sign_in_window_seconds ? full_until - k_sign_in_window_seconds : 0;
  }
}

std::uint64_t SignInThrottle::begin_attempt(std::string_view account, std::string_view network) {
  const std::uint64_t now = now_();
  const Keys keys = keys_of(account, network);
  std::lock_guard lock(mutex_);
  // An expired streak is dropped first, or its old failures would still lengthen the delay. One
  // with attempts in flight stays.
  if (const auto found = streaks_.find(keys.pair);
      found != streaks_.end() && found->second.in_flight == 0 &&
      found->second.last_attempt + k_sign_in_window_seconds <= now) {
    streaks_.erase(found);
  }
  const std::uint64_t wait = std::max({bucket_wait(by_account_, keys.account, per_account_, now),
                                       bucket_wait(by_network_, keys.network, per_network_, now),
                                       streak_wait(keys.pair, now)});
  // A refused attempt is not counted, so asking again early does not extend the wait.
  if (wait > 0) return wait;
  add_failure(by_account_, keys.account, per_account_, now);
  add_failure(by_network_, keys.network, per_network_, now);
  make_room(
      streaks_, keys.pair,
      [now](const Streak& streak) {
        return streak.in_flight == 0 && streak.last_attempt + k_sign_in_window_seconds <= now;
      },
      [](const Streak& streak) { return streak.in_flight > 0 ? UINT64_MAX : streak.last_attempt; });
  Streak& streak = streaks_[keys.pair];
  ++streak.in_flight;
  streak.last_attempt = now;
  return 0;
}

void SignInThrottle::succeeded(std::string_view account, std::string_view network) {
  const Keys keys = keys_of(account, network);
  std::lock_guard lock(mutex_);
  // Only this attempt leaves the buckets; earlier failures there keep draining, while the streak
  // is erased whole.
  take_back(by_account_, keys.account);
  take_back(by_network_, keys.network);
  streaks_.erase(keys.pair);
}

void SignInThrottle::failed(std::string_view account, std::string_view network) {
  const std::uint64_t now = now_();
  const Keys keys = keys_of(account, network);
  std::lock_guard lock(mutex_);
  // Gone only when a sign-in of the same pair succeeded meanwhile.
  if (const auto found = streaks_.find(keys.pair); found != streaks_.end()) {
    Streak& streak = found->second;
    // The buckets already hold this failure from begin_attempt. The streak may have been erased
    // and begun anew since then, so the count is tested before it is lowered.
    if (streak.in_flight > 0) --streak.in_flight;
    ++streak.failures;
    streak.last_attempt = now;
  }
}

void SignInThrottle::abandoned(std::string_view account, std::string_view network) {
  const Keys keys = keys_of(account, network);
  std::lock_guard lock(mutex_);
  take_back(by_account_, keys.account);
  take_back(by_network_, keys.network);
  if (const auto found = streaks_.find(keys.pair); found != streaks_.end()) {
    Streak& streak = found->second;
    if (streak.in_flight > 0) --streak.in_flight;
    // A streak with nothing left to remember is removed; one with earlier failures keeps the
    // abandoned attempt's start as its last_attempt.
    if (streak.in_flight == 0 && streak.failures == 0) streaks_.erase(found);
  }
}

// Expired entries count until they are swept out; one attempt can add three.
std::size_t SignInThrottle::entries() const {
  std::lock_guard lock(mutex_);
  return by_account_.size() + by_network_.size() + streaks_.size();
}

}  // namespace quorlet::server
