/*
 * Checks that page commands which use the store files do not block the window thread while the
 * store's lock is taken. Each case holds the lock file, sends its command through the bridge and
 * the command table from a second thread, and expects receive() to return with the work parked in
 * HeldTask. Once the lock is released, the test runs the parked work itself and expects one
 * answer.
 */
#include "app/bridge/command_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "app/bridge/command_bridge.h"
#include "core/files.h"
#include "platform/fake/fake_shell.h"
#include "support/command_rig.h"

namespace quorlet::app {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Keeps the one task a command hands to the worker pool until the test runs it.
class HeldTask final : public TaskRunner {
 public:
  // Has room for one task: a second call before finish() would replace the first, whose answer
  // would then never come.
  void run(std::function<Result<ordered_json>()> work,
           std::function<void(Result<ordered_json>)> done) override {
    work_ = std::move(work);
    done_ = std::move(done);
  }
  // The test finishes the held task itself before anything it uses goes.
  void wait_until_idle() override {}
  bool held() const { return static_cast<bool>(work_); }
  // Needs a held task, since calling an empty std::function throws. Runs the work and delivers its
  // answer on the calling thread.
  void finish() { done_(work_()); }

 private:
  std::function<Result<ordered_json>()> work_;
  std::function<void(Result<ordered_json>)> done_;
};

struct StoreCommandCase {
  const char* name;
  // The store's file name; the lock taken is this name with ".lock" added, such as
  // notes.json.lock.
  const char* store_file;
  const char* message;
};

class StoreCommand : public ::testing::TestWithParam<StoreCommandCase> {};

// quorlet-cli takes the same lock files; while it holds one, the windows must stay responsive.
TEST_P(StoreCommand, WaitsForAHeldStoreLockOnAWorkerNotOnTheWindowThread) {
  testing::CommandRig rig;
  HeldTask worker;
  platform::FakeShell shell;
  std::vector<json> answers;
  CommandBridge bridge(
      command_table(rig.dispatcher), worker, shell, rig.browser,
      [&answers](std::string_view, const ordered_json& message) { answers.emplace_back(message); });

  auto lock =
      files::FileLock::acquire(rig.dir.path() / (std::string(GetParam().store_file) + ".lock"));
  ASSERT_TRUE(lock.ok()) << lock.error().text;
  // Wrapped in an optional so that the lock can be released in the middle of the test.
  std::optional<files::FileLock> held(std::move(*lock));
  // launch::async forces a real second thread, so the test can time out even if receive() blocks.
  auto received =
      std::async(std::launch::async, [&] { bridge.receive("main", GetParam().message); });
  // Only a deadlock guard: a command run on the window thread would wait here for the lock.
  const bool returned = received.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before get(), so that a receive() stuck on the lock can finish and the test fails
  // with a message instead of hanging. get() also waits for that thread to end, so answers can
  // then be read from this one.
  held.reset();
  received.get();
  ASSERT_TRUE(returned) << "the window thread waited for the store's lock";
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(worker.held());

  worker.finish();
  ASSERT_EQ(answers.size(), 1u);
  // Only the id is compared: an error is an answer too, so no entry "a" or "n" has to exist in the
  // store.
  EXPECT_EQ(answers[0]["id"], 1);
}

INSTANTIATE_TEST_SUITE_P(
    PageCommands, StoreCommand,
    ::testing::Values(
        StoreCommandCase{"LoadHistory", "history.json", R"({"id":1,"cmd":"cmd_load_history"})"},
        StoreCommandCase{"DeleteHistoryEntry", "history.json",
                         R"({"id":1,"cmd":"cmd_delete_history_entry","args":{"id":"a"}})"},
        StoreCommandCase{"ClearHistory", "history.json", R"({"id":1,"cmd":"cmd_clear_history"})"},
        StoreCommandCase{"LoadNotes", "notes.json", R"({"id":1,"cmd":"cmd_load_notes"})"},
        StoreCommandCase{
            "SaveNote", "notes.json",
            R"({"id":1,"cmd":"cmd_save_note","args":{"title":"t","body":"b","tags":[]}})"},
        StoreCommandCase{
            "UpdateNote", "notes.json",
            R"({"id":1,"cmd":"cmd_update_note","args":{"id":"n","title":"t","body":"b","tags":[]}})"},
        StoreCommandCase{"DeleteNote", "notes.json",
                         R"({"id":1,"cmd":"cmd_delete_note","args":{"id":"n"}})"},
        StoreCommandCase{"LoadSnippets", "snippets.json", R"({"id":1,"cmd":"cmd_load_snippets"})"},
        StoreCommandCase{"SaveSnippets", "snippets.json",
                         R"({"id":1,"cmd":"cmd_save_snippets","args":{"snippets":[]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::app
