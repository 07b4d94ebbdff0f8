/*
 * Runs LinuxUrlOpener against a small shell script that takes the place of a browser opener, and
 * checks what the script received. The script is a process of its own, so the tests poll for its
 * output file instead of expecting it at once. The other checks look in /proc for a finished child
 * that nobody waited for, and at the error for a program that does not exist.
 */
#include "platform/linux/linux_url_opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Children of this process that have exited but were never waited for.
int zombie_children() {
  int zombies = 0;
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the directory listing and this read, and many entries of /proc
    // have no stat file; both are skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // For "7 (a) b) Z 5" the last parenthesis is the one before Z, so state becomes Z and ppid
    // becomes 5.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string ppid;
    rest >> state >> ppid;
    if (state == "Z" && ppid == parent) ++zombies;
  }
  return zombies;
}

class LinuxUrlOpenerTest : public ::testing::Test {
 protected:
  // The script renames its finished output to args, so once args exists its content is complete.
  void SetUp() override {
    // A stand-in browser opener that writes each argument on a line of its own.
    write_text(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                            (dir.path() / "args.partial").string() + "\"\nmv \"" +
                            (dir.path() / "args.partial").string() + "\" \"" + args.string() +
                            "\"\n");
    fs::permissions(program, fs::perms::owner_all);
  }

  bool wait_for(const std::function<bool()>& done) {
    // At most 500 polls, 10 ms apart: about five seconds.
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir;
  // Initialized from dir, so dir has to stay declared above program and args.
  fs::path program = dir.path() / "fake-open";
  fs::path args = dir.path() / "args";
};

TEST_F(LinuxUrlOpenerTest, PassesTheAddressAsOneArgumentWithoutAShell) {
  const std::string url = "http://127.0.0.1:8787/auth?a=1&b=$(touch pwned);`touch pwned2` 'x'";
  LinuxUrlOpener opener(program.string());
  ASSERT_TRUE(opener.open_url(url).ok());
  ASSERT_TRUE(wait_for([&] { return fs::exists(args); }));
  EXPECT_EQ(read_text(args), url + "\n");
  // A shell that evaluated the address would have run touch and left these files in the working
  // directory.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(LinuxUrlOpenerTest, TheFinishedOpenerIsReaped) {
  LinuxUrlOpener opener(program.string());
  ASSERT_TRUE(opener.open_url("http://example.test/").ok());
  ASSERT_TRUE(wait_for([&] { return fs::exists(args); }));
  EXPECT_TRUE(wait_for([] { return zombie_children() == 0; }));
}

TEST_F(LinuxUrlOpenerTest, AMissingOpenerIsAnError) {
  LinuxUrlOpener opener((dir.path() / "no-such-opener").string());
  auto opened = opener.open_url("http://example.test/");
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().text.find("No such file or directory"), std::string::npos)
      << opened.error().text;
}

}  // namespace
}  // namespace quorlet::platform
