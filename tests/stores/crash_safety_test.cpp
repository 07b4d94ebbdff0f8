// A writer process killed at random moments, many times over: every store file it was
// replacing must still load as one of the two complete versions it alternates between.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "core/crypto.h"
#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/stores.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

namespace quorlet::stores {
namespace {

// The contents of all the stores at one moment, kept to compare with what is loaded after a kill.
struct Version {
  Settings settings;
  std::vector<HistoryEntry> history;
  std::vector<Note> notes;
  std::vector<Snippet> snippets;
  std::string token;
};

// The tag goes into each store's data, so versions a and b differ in every file. The number of
// entries sets the length: 300 against 50 makes a long history file take turns with a short one.
Version make_version(const std::string& tag, std::size_t entries) {
  Version v;
  v.settings.input_language = tag;
  v.settings.polish_config = {{"openai", {{"apiKey", "sk-" + tag}, {"model", tag}}}};
  for (std::size_t i = 0; i < entries; ++i) {
    v.history.push_back({tag + "-" + std::to_string(i),
                         "Entry " + std::to_string(i) + " of version " + tag +
                             ", long enough that writing the file takes a while.",
                         i, i % 3 == 0, std::nullopt, i * 10});
  }
  v.notes.push_back({std::string(k_welcome_note_id), "Welcome", tag, {"welcome"}, 1, 1});
  // 30 notes for version a, 5 for b, and none when there are fewer than 10 entries.
  for (std::size_t i = 0; i < entries / 10; ++i) {
    v.notes.push_back(
        {tag + "-note-" + std::to_string(i), "t", std::string(200, 'n'), {tag}, 0, 0});
  }
  for (std::size_t i = 0; i < entries / 10; ++i) {
    v.snippets.push_back({tag + "-" + std::to_string(i), "trigger " + tag, std::string(100, 's')});
  }
  // 2000 copies of the tag's first letter: a token mixed from both versions would equal neither.
  v.token = std::string(2000, tag[0]);
  return v;
}

// The stores are saved one after another, so a kill may leave some files at one version and the
// rest at the other. Results are dropped because the tests judge by what can be loaded later.
void save(Stores& stores, const Version& v) {
  (void)stores.settings.save_settings(v.settings);
  (void)stores.history.save_history(v.history);
  (void)stores.notes.save_notes(v.notes);
  (void)stores.snippets.save_snippets(v.snippets);
  (void)stores.tokens.save_secret(k_access_token, v.token);
}

// The writer to kill: told the data directory and the protector's key, it alternates between
// the two versions until it is killed.
const testing::ChildRole writer("crash_safety_writer", [] {
  // The order must match the parent's: first the directory, then the key.
  const auto dir = testing::read_parent_line();
  const auto key_text = testing::read_parent_line();
  const auto key_bytes = crypto::base64_decode(key_text.value_or(""));
  crypto::SecretKey key;
  // The size is checked before the copy, which would otherwise write past the key or leave part of
  // it unset.
  if (!dir || !key_bytes || key_bytes->size() != key.size()) return 2;
  std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
  platform::FakeAppDataDir data_dir(testing::path_from_utf8(*dir));
  // With the parent's key, so that the parent can read the tokens saved here.
  platform::FakeSecretProtector protector(key);
  platform::FakeAutostart autostart;
  Stores stores(data_dir, protector, autostart);
  const Version a = make_version("a", 300);
  const Version b = make_version("b", 50);
  // Sent after the versions are built, so the parent's delay is not used up by that work.
  testing::write_parent_line("writing");
  // Starts with b because the parent has saved a, so the first save already changes the files. The
  // count is finite, so a writer that is never killed still ends.
  for (int i = 0; i < 100000; ++i)
    save(stores, i % 2 == 0 ? b : a);
  return 0;
});

TEST(CrashSafety, KilledWritersLeaveOldOrNewCompleteFiles) {
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir(dir.path());
  const crypto::SecretKey key = crypto::random_secret_key();
  platform::FakeSecretProtector protector(key);  // shared with the writers
  platform::FakeAutostart autostart;
  Stores stores(data_dir, protector, autostart);
  const Version a = make_version("a", 300);
  const Version b = make_version("b", 50);
  // Gives the first round complete files to find even if its writer dies before finishing a save.
  save(stores, a);

  const auto seed = std::random_device{}();
  // Shown with a failure, so the same delays can be drawn again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(100, 2000);
  int interrupted = 0;
  for (int round = 0; round < 80; ++round) {
    const auto child = testing::TestChild::start("crash_safety_writer");
    ASSERT_TRUE(child);
    child->write_line(testing::utf8_path(dir.path()));
    child->write_line(crypto::base64_encode(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size())));
    // Starting a program takes longer than any delay below: they count from its first save.
    ASSERT_EQ(child->read_line(), "writing") << "round " << round;
    // Even rounds strike after 0.1 to 2 ms, wherever the writer is by then. Odd rounds aim at the
    // moment when a temporary history file exists.
    if (round % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    } else {
      // Strike while a replacement is being written.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      // Looks again without sleeping, since the temporary may be gone within moments. The 50 ms
      // limit keeps the round going when none is seen.
      while (testing::names_starting_with(dir.path(), "history.json.tmp").empty() &&
             std::chrono::steady_clock::now() < deadline) {
      }
    }
    child->kill();

    for (const char* name :
         {"settings.json.tmp", "history.json.tmp", "notes.json.tmp", "snippets.json.tmp"}) {
      // Matches by the start of the name, so temporaries with a suffix after .tmp are counted too.
      interrupted += static_cast<int>(testing::names_starting_with(dir.path(), name).size());
    }
    auto settings = stores.settings.load_settings();
    ASSERT_TRUE(settings.ok()) << "round " << round;
    // Each store is compared on its own, because a kill between two saves rightly leaves different
    // versions side by side.
    ASSERT_TRUE(*settings == a.settings || *settings == b.settings) << "round " << round;
    const auto history = stores.history.load_history();
    ASSERT_TRUE(history == a.history || history == b.history) << "round " << round;
    const auto notes = stores.notes.load_notes();
    ASSERT_TRUE(notes == a.notes || notes == b.notes) << "round " << round;
    const auto snippets = stores.snippets.load_snippets();
    ASSERT_TRUE(snippets == a.snippets || snippets == b.snippets) << "round " << round;
    const auto token = stores.tokens.load_secret(k_access_token);
    // A torn or undecryptable token would match neither version.
    ASSERT_TRUE(token == a.token || token == b.token) << "round " << round;
  }
  // How many kills left a half-done replacement behind (reported, not asserted: it is timing).
  RecordProperty("interrupted_saves", interrupted);
}

TEST(CrashSafety, TheNextSaveRemovesTheTemporariesOfDeadWriters) {
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir(dir.path());
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  Stores stores(data_dir, protector, autostart);
  // Plain .tmp names and names with a suffix must both go, and history has one of each.
  for (const char* name : {"settings.json.tmp", "history.json.tmp", "notes.json.tmp.x7Ad2k",
                           "snippets.json.tmp.Qq01zZ", "history.json.tmp.b8Ke3m"}) {
    testing::write_text(dir.path() / name, "half a fil");
  }
  // One save of each store has to be enough to clear what dead writers left.
  save(stores, make_version("a", 3));
  std::vector<std::string> left;
  // An empty prefix matches all names. Leftovers are collected so that a failure prints them.
  for (const auto& name : testing::names_starting_with(dir.path(), "")) {
    if (name.find(".tmp") != std::string::npos) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace quorlet::stores
