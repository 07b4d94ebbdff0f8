/*
 * Lets one process claim a name by binding a socket to it, and lets later processes pass that one
 * an action. acquire binds and listens, then creates the channel, whose thread accepts peers once
 * start is called. hand_over is the other end: it connects to the same name, sends one line and
 * waits for the "ok" line. Both ends build the address with abstract_address, so equal names meet
 * at the same socket. The channel only borrows the listening descriptor and must be stopped before
 * the descriptor is closed.
 */
#include "platform/linux/linux_single_instance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/log.h"

namespace quorlet::platform {

namespace {

// Longer than every action name with its line end: anything longer is not an action.
constexpr std::size_t k_line_limit = 32;
// Ends in a line end because hand_over reads the answer with read_line too.
constexpr std::string_view k_taken = "ok\n";

struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The zero byte counts towards the size: sun_path has 108 bytes on Linux, so a name of 107 bytes
// still fits and one of 108 gives none.
std::optional<Address> abstract_address(const std::string& name) {
  Address result;
  result.address.sun_family = AF_UNIX;
  // Leading zero byte: the abstract namespace, no file on disk.
  if (name.empty() || name.size() + 1 > sizeof(result.address.sun_path)) return std::nullopt;
  std::memcpy(result.address.sun_path + 1, name.data(), name.size());
  // An abstract name is as long as the length says, with no terminator. A 20-byte name gives 2 + 1
  // + 20 = 23; passing the size of the whole struct would make the trailing zeros part of the
  // name.
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return result;
}

// Never negative, because poll takes a negative timeout as "wait for ever".
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One line of at most `k_line_limit` bytes from a non-blocking socket before the deadline;
// none when the peer is slower, sends more, or hangs up first.
std::optional<std::string> read_line(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  char buffer[k_line_limit];
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    // The time left is worked out anew each round, so a peer that sends single bytes cannot
    // stretch the deadline.
    const int waited = ::poll(&ready, 1, remaining_ms(deadline));
    if (waited < 0 && errno == EINTR) continue;
    if (waited <= 0) return std::nullopt;
    // Asks only for what the limit leaves: with 10 bytes held, at most 22 more. It is never 0
    // here, since a full line has already returned.
    const ssize_t got = ::read(fd, buffer, k_line_limit - line.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
    if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    if (line.size() >= k_line_limit) return std::nullopt;
  }
}

// FNV-1a: stable across builds and runs, which a name other processes compute must be.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  // Unsigned, so that bytes above 127 are not sign-extended before the xor. The multiplication is
  // meant to wrap at 64 bits.
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string single_instance_name(uid_t user, const std::filesystem::path& data_folder) {
  // 16 hex digits and the terminator. Hashing keeps the name short enough for a socket address
  // however long the path is. The path's text is hashed as given, so every start must spell the
  // folder the same way.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(fnv1a(data_folder.string())));
  return "Quorlet." + std::to_string(user) + "." + hash;
}

// Takes the connections of later starts on a thread of its own, so a slow or silent peer
// never holds up the window thread; only peers of this process's own user are heard.
class LinuxSingleInstance::Channel final : public ActionSource {
 public:
  explicit Channel(int listening) : listening_(listening) {}
  ~Channel() override { stop(); }

  // May be called again after stop, which leaves the thread unjoinable; each run gets an eventfd
  // of its own.
  Result<void> start(Handler handler) override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return Error{"the instance channel is already delivering"};
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return Error{std::string("instance channel: ") + std::strerror(errno)};
    thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
    return success();
  }

  // Waits for a peer or handler in progress, so the handler must not call it: the thread would be
  // joining itself.
  void stop() override {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    // The descriptor is closed only after the join; closed earlier, its number could be reused
    // while the thread still polls it.
    wake_ = -1;
  }

  bool reports_releases() const override { return false; }

 private:
  void run(const Handler& handler) {
    while (true) {
      pollfd ready[2] = {{listening_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        log::error(log::k_lib, "the instance channel stopped: {}", std::strerror(errno));
        return;
      }
      // Looked at before the listening socket, so a stop wins over waiting peers. The eventfd is
      // never read and stays ready until the thread has seen it.
      if (ready[1].revents != 0) return;
      const int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer < 0) continue;
      const auto action = take_action(peer);
      ::close(peer);
      // The peer has its "ok" and is closed by now, so the answer means that the action was taken,
      // not that it is done, and a slow handler does not keep the later start waiting.
      if (action) handler(*action, true);
    }
  }

  static std::optional<DesktopAction> take_action(int peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel recorded these at connect time; the peer cannot state them itself. They are
    // checked before a byte is read.
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    if (credentials.uid != ::geteuid()) {
      log::warn(log::k_lib, "an action from another user (uid {}) was refused", credentials.uid);
      return std::nullopt;
    }
    const auto line = read_line(peer, std::chrono::steady_clock::now() + k_peer_time);
    if (!line) return std::nullopt;
    const auto action = action_named(*line);
    // An unknown name gets no answer, and hand_over then reports that the action was not taken.
    if (!action) return std::nullopt;
    (void)!::send(peer, k_taken.data(), k_taken.size(), MSG_NOSIGNAL);
    return action;
  }

  const int listening_;
  std::mutex mutex_;
  int wake_ = -1;
  std::thread thread_;
};

LinuxSingleInstance::LinuxSingleInstance(std::string name) : name_(std::move(name)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
  // Joins the channel's thread before the descriptor it polls is closed.
  channel_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool LinuxSingleInstance::acquire() {
  if (fd_ >= 0) return true;
  const auto address = abstract_address(name_);
  if (!address) return false;
  // Close-on-exec, so that child processes (web views, the browser) never keep the claim.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Bind fails while another process holds the name, and that is the whole test for a second
  // instance. Other socket failures also return false.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  channel_ = std::make_unique<Channel>(fd_);
  return true;
}

Result<void> LinuxSingleInstance::hand_over(DesktopAction action) {
  const auto address = abstract_address(name_);
  if (!address) return Error{"the instance name does not fit a socket address"};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error{std::string("socket: ") + std::strerror(errno)};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
    ::close(fd);
    return Error{"Quorlet is not running"};
  }
  const std::string line = std::string(action_name(action)) + "\n";
  const bool sent =
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  std::optional<std::string> answer;
  // 3000 ms outlast several silent peers ahead in the queue: five of them take at most 5 × 500 =
  // 2500 ms.
  if (sent) answer = read_line(fd, std::chrono::steady_clock::now() + k_answer_time);
  ::close(fd);
  // read_line cuts the line end off, so it is put back for the comparison.
  if (!answer || *answer + "\n" != k_taken)
    return Error{"the running Quorlet did not take the action"};
  return success();
}

// Null until acquire has succeeded. The instance keeps ownership.
ActionSource* LinuxSingleInstance::handed_over_actions() {
  return channel_.get();
}

}  // namespace quorlet::platform
