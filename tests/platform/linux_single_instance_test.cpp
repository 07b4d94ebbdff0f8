/*
 * Checks that one process at a time can claim a name, and that a later start can hand its action
 * to the one holding it. The claim tests use second objects and forked children to see when a name
 * is taken and when it is free again. The channel tests keep a running instance listening, send it
 * actions through hand_over() or raw bytes through a socket, and compare what its callback
 * recorded. The callback and the test share that record under a mutex.
 */
#include "platform/linux/linux_single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlet::platform {
namespace {

// A name of this test process alone, so that a running program is never disturbed.
std::string test_name(const char* what) {
  // The tests build the name before they fork, so a child uses its parent's process id and
  // competes for the same name.
  return std::string("Quorlet.Test.") + what + "." + std::to_string(::getpid());
}

TEST(LinuxSingleInstance, SecondClaimFailsWhileTheFirstIsHeld) {
  const auto name = test_name("held");
  LinuxSingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  EXPECT_TRUE(first.acquire());  // asking again keeps the claim
  // The claim belongs to the object, not to the process, so a second object is refused even here.
  LinuxSingleInstance second(name);
  EXPECT_FALSE(second.acquire());
  LinuxSingleInstance other(test_name("other"));
  EXPECT_TRUE(other.acquire());
}

TEST(LinuxSingleInstance, ClaimIsFreeAgainOnceTheHolderIsGone) {
  const auto name = test_name("released");
  {
    // The inner scope destroys the holder, and that alone has to release the name.
    LinuxSingleInstance first(name);
    ASSERT_TRUE(first.acquire());
  }
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
}

TEST(LinuxSingleInstance, KilledHolderLeavesTheClaimFree) {
  const auto name = test_name("killed");
  // The parent waits on this pipe until the child has tried its claim; otherwise it could ask
  // first and take the name itself.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LinuxSingleInstance held(name);
    // The result is sent either way, so a failed claim in the child ends the test and does not
    // leave the parent waiting.
    const char ok = held.acquire() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  LinuxSingleInstance blocked(name);
  EXPECT_FALSE(blocked.acquire());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL lets no destructor run, so only the kernel can have released the name. The child has
  // been waited for, so its descriptors are closed by now.
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LinuxSingleInstance, ProgramsItStartsDoNotInheritTheClaim) {
  const auto name = test_name("inherited");
  // Held by pointer so that the claim can be released below while the started program is still
  // running.
  auto holder = std::make_unique<LinuxSingleInstance>(name);
  ASSERT_TRUE(holder->acquire());
  // The child's end of this pipe closes when it has started the other program.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execlp("sleep", "sleep", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte;
  // Zero means the end of the pipe: the parent closed its copy above, and the child's copy closed
  // when it started the other program.
  ASSERT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);
  holder.reset();
  // Had "sleep" inherited the holder's descriptor, the name would still be taken here.
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(LinuxSingleInstance, RefusesANameTooLongForTheSocket) {
  // A Linux socket address has room for 108 bytes of name, so 200 cannot fit. The claim is refused
  // rather than made under a shortened name.
  LinuxSingleInstance too_long(std::string(200, 'q'));
  EXPECT_FALSE(too_long.acquire());
}

TEST(LinuxSingleInstance, NameIsPerUserAndPerDataFolder) {
  const auto name = single_instance_name(1000, "/home/ada/.local/share/Quorlet");
  EXPECT_EQ(name, single_instance_name(1000, "/home/ada/.local/share/Quorlet"));
  EXPECT_TRUE(name.starts_with("Quorlet.1000.")) << name;
  // Sixteen characters follow the user id whatever the folder's length, so a deep data folder
  // cannot make the name too long.
  EXPECT_EQ(name.size(), std::string("Quorlet.1000.").size() + 16) << name;
  EXPECT_NE(name, single_instance_name(1001, "/home/ada/.local/share/Quorlet"));
  EXPECT_NE(name, single_instance_name(1000, "/tmp/test/Quorlet"));
}

// The running instance with its channel open, recording what it was handed.
class HandedOverActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(running_.acquire());
    ASSERT_NE(running_.handed_over_actions(), nullptr);
    // The channel carries presses only, so the tests expect "down" and no "up".
    EXPECT_FALSE(running_.handed_over_actions()->reports_releases());
    ASSERT_TRUE(running_.handed_over_actions()->start([this](DesktopAction action, bool pressed) {
      // The callback may run on another thread than the test, so the record is changed only under
      // the lock.
      std::lock_guard lock(mutex_);
      received_.push_back(std::string(action_name(action)) + (pressed ? " down" : " up"));
      changed_.notify_all();
    }));
  }
  // The record, its mutex and the condition are declared after running_ and so are destroyed
  // before it. Stopping here keeps the callback from touching them then.
  void TearDown() override { running_.handed_over_actions()->stop(); }

  // Waits until at least count actions have come, or five seconds have passed. It returns all
  // there are, so a missing or an extra one shows in the comparison.
  std::vector<std::string> received(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= count; });
    return received_;
  }

  // A peer that speaks to the channel directly; the answer is what it read before the end.
  std::string talk_raw(const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract socket name: the first byte stays zero and the name starts behind it.
    std::memcpy(address.sun_path + 1, name_.data(), name_.size());
    // The length has to be exact, because an abstract name does not end at a zero byte; any
    // padding would count as part of it.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    std::string answer;
    char buffer[64];
    ssize_t got;
    // Reads until the channel closes the connection, so a line that was dropped gives an empty
    // answer.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
      answer.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return answer;
  }

  // Has to be declared before running_, which is built from it.
  const std::string name_ = test_name("channel");
  LinuxSingleInstance running_{name_};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> received_;
};

TEST_F(HandedOverActions, ReachTheRunningInstanceInOrder) {
  LinuxSingleInstance later(name_);
  EXPECT_FALSE(later.acquire());
  ASSERT_TRUE(later.hand_over(DesktopAction::Transcribe));
  ASSERT_TRUE(later.hand_over(DesktopAction::Ask));
  EXPECT_EQ(received(2), (std::vector<std::string>{"transcribe down", "ask down"}));
}

TEST_F(HandedOverActions, WithoutARunningInstanceTheLaterStartIsTold) {
  LinuxSingleInstance nobody(test_name("nobody"));
  const auto handed = nobody.hand_over(DesktopAction::Notes);
  ASSERT_FALSE(handed.ok());
  EXPECT_EQ(handed.error().text, "Quorlet is not running");
}

TEST_F(HandedOverActions, LinesThatNameNoActionAreDropped) {
  // Names are matched with their case: "transcribe" is an action, "Transcribe" is not.
  EXPECT_EQ(talk_raw("Transcribe\n"), "");
  EXPECT_EQ(talk_raw(std::string(100, 'a') + "\n"), "");
  EXPECT_EQ(talk_raw("notes"), "") << "a line without its end";
  EXPECT_EQ(talk_raw("notes\n"), "ok\n");
  // Each talk_raw() returned only after its connection had ended, so a wrongly accepted line would
  // stand before "notes down" here.
  EXPECT_EQ(received(1), (std::vector<std::string>{"notes down"}));
}

TEST_F(HandedOverActions, ASilentPeerHoldsTheChannelOnlyBriefly) {
  // Connects and says nothing, until the channel gives up on it.
  std::thread silent([&] { EXPECT_EQ(talk_raw(""), ""); });
  // Gives the silent peer time to connect first, so that the next start has to wait behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = std::chrono::steady_clock::now();
  LinuxSingleInstance later(name_);
  ASSERT_TRUE(later.hand_over(DesktopAction::Translate));
  // The wait may last as long as the channel allows a peer, plus half a second for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - asked,
            LinuxSingleInstance::k_peer_time + std::chrono::milliseconds(500));
  silent.join();
  EXPECT_EQ(received(1), (std::vector<std::string>{"translate down"}));
}

TEST_F(HandedOverActions, AnotherUsersActionIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, since the process may no longer do so once it has given up
    // root. Status 3 keeps a failure here apart from a refusal, which is 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    LinuxSingleInstance other_user(name_);
    ::_exit(other_user.hand_over(DesktopAction::Transcribe) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user's action was taken";
  LinuxSingleInstance same_user(name_);
  ASSERT_TRUE(same_user.hand_over(DesktopAction::Hold));
  // The record holds this one action alone, so the refused one never reached the callback, and the
  // channel still serves its own user.
  EXPECT_EQ(received(1), (std::vector<std::string>{"hold down"}));
}

}  // namespace
}  // namespace quorlet::platform
