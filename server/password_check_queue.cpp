/*
 * Shares a fixed number of running checks fairly among networks. A caller enters, waits on the
 * condition variable until its entry is granted or its time is up, and after a granted check must
 * leave with the same network name. One mutex guards the counters, the waiting list and the
 * network table.
 */
#include "server/password_check_queue.h"

#include <algorithm>

namespace quorlet::server {

namespace {

// Networks served longer ago than this many turns are forgotten once they hold nothing: they
// would go first anyway. This bounds the table by the turns remembered plus the waiting.
constexpr std::uint64_t k_remembered_turns = 4096;

}  // namespace

PasswordCheckQueue::PasswordCheckQueue(std::size_t running, std::size_t per_network)
    : max_running_(running), per_network_(per_network) {}

PasswordCheckQueue::Network& PasswordCheckQueue::network_locked(const std::string& network) {
  if (networks_.size() >= 2 * k_remembered_turns && !networks_.contains(network)) {
    // At turn 10000, an idle network last served before turn 5904 is dropped.
    std::erase_if(networks_, [this](const auto& entry) {
      return entry.second.holding == 0 && entry.second.last_turn + k_remembered_turns < turns_;
    });
  }
  return networks_[network];
}

void PasswordCheckQueue::hand_out_turns() {
  while (running_ < max_running_) {
    auto next = waiting_.end();
    std::uint64_t next_last_turn = 0;
    for (auto waiter = waiting_.begin(); waiter != waiting_.end(); ++waiter) {
      // A granted waiter stays in the list until its own thread wakes and removes it, so it must
      // not be given a second turn.
      if (waiter->granted) continue;
      const auto found = networks_.find(waiter->network);
      const std::uint64_t last_turn = found == networks_.end() ? 0 : found->second.last_turn;
      // Strictly less: of one network's waiters, or of never-served ones, the first to come.
      if (next == waiting_.end() || last_turn < next_last_turn) {
        next = waiter;
        next_last_turn = last_turn;
      }
    }
    if (next == waiting_.end()) return;
    next->granted = true;
    ++running_;
    networks_[next->network].last_turn = ++turns_;
  }
}

PasswordCheckQueue::Entry PasswordCheckQueue::enter(const std::string& network,
                                                    std::chrono::steady_clock::duration wait) {
  std::unique_lock lock(mutex_);
  Network& entry = network_locked(network);
  if (entry.holding >= per_network_) return Entry::network_busy;
  ++entry.holding;
  const auto waiter = waiting_.insert(waiting_.end(), Waiter{network});
  hand_out_turns();
  turn_given_.notify_all();
  const bool granted = turn_given_.wait_for(lock, wait, [&waiter] { return waiter->granted; });
  // The iterator is still valid, since a list keeps iterators through other threads' insertions
  // and removals. A waiter that timed out never counted as running, so only its share of the
  // network is given back.
  waiting_.erase(waiter);
  if (granted) return Entry::granted;
  release_locked(network);
  return Entry::timed_out;
}

void PasswordCheckQueue::leave(const std::string& network) {
  std::lock_guard lock(mutex_);
  // The slot is freed before turns are handed out, so a waiter can take it at once.
  --running_;
  release_locked(network);
  hand_out_turns();
  turn_given_.notify_all();
}

void PasswordCheckQueue::release_locked(const std::string& network) {
  if (const auto found = networks_.find(network); found != networks_.end()) {
    --found->second.holding;
  }
}

}  // namespace quorlet::server
