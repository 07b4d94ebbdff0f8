#include "platform/linux/linux_single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quorlet::platform {
namespace {

// A name of this test process alone, so that a running program is never disturbed.
std::string test_name(const char* what) {
  return std::string("Quorlet.Test.") + what + "." + std::to_string(::getpid());
}

TEST(LinuxSingleInstance, SecondClaimFailsWhileTheFirstIsHeld) {
  const auto name = test_name("held");
  LinuxSingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  EXPECT_TRUE(first.acquire());  // asking again keeps the claim
  LinuxSingleInstance second(name);
  EXPECT_FALSE(second.acquire());
  LinuxSingleInstance other(test_name("other"));
  EXPECT_TRUE(other.acquire());
}

TEST(LinuxSingleInstance, ClaimIsFreeAgainOnceTheHolderIsGone) {
  const auto name = test_name("released");
  {
    LinuxSingleInstance first(name);
    ASSERT_TRUE(first.acquire());
  }
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
}

TEST(LinuxSingleInstance, KilledHolderLeavesTheClaimFree) {
  const auto name = test_name("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LinuxSingleInstance held(name);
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
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LinuxSingleInstance, ProgramsItStartsDoNotInheritTheClaim) {
  const auto name = test_name("inherited");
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
  ASSERT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);
  holder.reset();
  LinuxSingleInstance next(name);
  EXPECT_TRUE(next.acquire());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(LinuxSingleInstance, RefusesANameTooLongForTheSocket) {
  LinuxSingleInstance too_long(std::string(200, 'q'));
  EXPECT_FALSE(too_long.acquire());
}

}  // namespace
}  // namespace quorlet::platform
