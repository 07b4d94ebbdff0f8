#pragma once

// Who checks a password next. Only a few checks run at once (each takes 64 MB for a moment);
// each network (see address_group) has at most a few checks running or waiting, and one more
// is refused at once instead of queued; and of those waiting, the network served least
// recently goes first. A network that keeps sending guesses therefore waits behind every other
// network's next sign-in, whatever the number of its connections.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quorlet::server {

class PasswordCheckQueue {
 public:
  PasswordCheckQueue(std::size_t running, std::size_t per_network);

  enum class Entry {
    granted,       // the check may run; `leave` when it is done
    network_busy,  // the network already has its share running or waiting
    timed_out,     // no turn within the wait
  };
  Entry enter(const std::string& network, std::chrono::steady_clock::duration wait);
  void leave(const std::string& network);

 private:
  struct Network {
    std::size_t holding = 0;      // checks running or waiting
    std::uint64_t last_turn = 0;  // 0: none remembered
  };
  struct Waiter {
    std::string network;
    bool granted = false;
  };

  // Gives free turns to the waiters whose networks were served least recently.
  void hand_out_turns();
  Network& network_locked(const std::string& network);
  void release_locked(const std::string& network);

  const std::size_t max_running_;
  const std::size_t per_network_;
  std::mutex mutex_;
  std::condition_variable turn_given_;
  std::size_t running_ = 0;
  std::uint64_t turns_ = 0;
  std::list<Waiter> waiting_;  // in order of arrival
  std::unordered_map<std::string, Network> networks_;
};

}  // namespace quorlet::server
