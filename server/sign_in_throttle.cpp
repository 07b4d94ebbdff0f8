#include "server/sign_in_throttle.h"

#include <algorithm>
#include <cctype>

namespace quorlet::server {

namespace {

// Past this many tracked names, the ones without a failure in the window are dropped.
constexpr std::size_t k_tracked_before_pruning = 10000;

// E-mail addresses name one account whatever their ASCII case.
std::string account_key(std::string_view email) {
  std::string key(email);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

}  // namespace

SignInThrottle::SignInThrottle(std::uint64_t failures_per_account,
                               std::uint64_t failures_per_address, Clock now)
    : per_account_(failures_per_account),
      per_address_(failures_per_address),
      now_(std::move(now)) {}

std::uint64_t SignInThrottle::wait_for(Failures& failures, const std::string& key,
                                       std::uint64_t limit, std::uint64_t now) const {
  const auto found = failures.find(key);
  if (found == failures.end()) return 0;
  auto& times = found->second;
  while (!times.empty() && times.front() + k_sign_in_window_seconds <= now)
    times.pop_front();
  if (times.size() < limit) return 0;
  return times[times.size() - limit] + k_sign_in_window_seconds - now;
}

void SignInThrottle::count(Failures& failures, const std::string& key, std::uint64_t limit,
                           std::uint64_t now) {
  if (failures.size() >= k_tracked_before_pruning && !failures.contains(key)) {
    std::erase_if(failures, [now](const auto& entry) {
      return entry.second.empty() || entry.second.back() + k_sign_in_window_seconds <= now;
    });
  }
  auto& times = failures[key];
  times.push_back(now);
  while (times.size() > limit)
    times.pop_front();
}

std::uint64_t SignInThrottle::begin_attempt(std::string_view account, std::string_view address) {
  const std::uint64_t now = now_();
  const std::string account_name = account_key(account);
  const std::string address_name(address);
  std::lock_guard lock(mutex_);
  const std::uint64_t wait = std::max(wait_for(by_account_, account_name, per_account_, now),
                                      wait_for(by_address_, address_name, per_address_, now));
  if (wait > 0) return wait;
  count(by_account_, account_name, per_account_, now);
  count(by_address_, address_name, per_address_, now);
  return 0;
}

void SignInThrottle::succeeded(std::string_view account, std::string_view address) {
  std::lock_guard lock(mutex_);
  by_account_.erase(account_key(account));
  if (const auto found = by_address_.find(std::string(address)); found != by_address_.end()) {
    if (!found->second.empty()) found->second.pop_back();
  }
}

}  // namespace quorlet::server
