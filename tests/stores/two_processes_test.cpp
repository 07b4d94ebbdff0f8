// Two processes changing the same stores at the same time, as the desktop program and the
// command-line tool may: every change of each must survive.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/stores.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

namespace quorlet::stores {
namespace {

constexpr int k_changes_per_process = 100;

// One history append and one note save per round, named after the process and the round.
void make_changes(Stores& stores, const std::string& process) {
  for (int i = 0; i < k_changes_per_process; ++i) {
    const auto name = process + " " + std::to_string(i);
    stores.history.append_history(name, false, std::nullopt, 1);
    (void)stores.notes.save_note(name, "body of " + name, {});
  }
}

// The second process: told the data directory, it makes its changes once the parent says "go".
const testing::ChildRole second_process("two_processes_writer", [] {
  const auto dir = testing::read_parent_line();
  if (!dir) return 2;
  platform::FakeAppDataDir data_dir(testing::path_from_utf8(*dir));
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  Stores stores(data_dir, protector, autostart);
  testing::write_parent_line("ready");
  if (testing::read_parent_line() != "go") return 2;
  make_changes(stores, "child");
  return 0;
});

TEST(TwoProcesses, AppendingAndSavingAtTheSameTimeLoseNothing) {
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir(dir.path());
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  Stores stores(data_dir, protector, autostart);
  ASSERT_TRUE(stores.settings.load_settings().ok());  // the first start, before the race

  // Both begin when the child, started and ready, is told to go.
  const auto child = testing::TestChild::start("two_processes_writer");
  ASSERT_TRUE(child);
  child->write_line(testing::utf8_path(dir.path()));
  ASSERT_EQ(child->read_line(), "ready");
  const auto began = std::chrono::steady_clock::now();
  child->write_line("go");
  make_changes(stores, "parent");
  ASSERT_EQ(child->wait(), 0);
  const auto took = std::chrono::steady_clock::now() - began;

  std::set<std::string> expected;
  for (const char* process : {"parent", "child"}) {
    for (int i = 0; i < k_changes_per_process; ++i)
      expected.insert(std::string(process) + " " + std::to_string(i));
  }
  std::set<std::string> appended;
  for (const auto& entry : stores.history.load_history())
    appended.insert(entry.text);
  std::set<std::string> saved;
  for (const auto& note : stores.notes.load_notes()) {
    if (note.id != k_welcome_note_id) saved.insert(note.title);
  }
  EXPECT_EQ(appended, expected) << expected.size() - appended.size() << " entries lost";
  EXPECT_EQ(saved, expected) << expected.size() - saved.size() << " notes lost";
  RecordProperty(
      "milliseconds",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace quorlet::stores
