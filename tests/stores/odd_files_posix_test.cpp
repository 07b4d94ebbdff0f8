// A FIFO where a store file or its lock belongs: a plain open of one with no writer waits for
// good, so a fault here shows as the test timing out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/stores.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::names_starting_with;
using testing::read_text;

// One store seen through two actions: load only reads, and change writes the store's file with
// text that would not be there otherwise.
struct StoreCase {
  const char* file;
  std::function<void(Stores&)> load;
  std::function<Result<void>(Stores&)> change;
  const char* changed_text;  // found in the file the change wrote
};

// History and snippets must load as empty from an unreadable file. Settings fall back to defaults
// and notes to the welcome note, so those two loads have no emptiness to check.
const StoreCase k_stores[] = {
    {"settings.json", [](Stores& s) { (void)s.settings.load_settings(); },
     [](Stores& s) {
       Settings settings = default_settings();
       // The default is true, so finding false in the file proves that this change was written and
       // not just the defaults.
       settings.auto_paste = false;
       return s.settings.save_settings(settings);
     },
     "\"autoPaste\": false"},
    {"history.json", [](Stores& s) { EXPECT_TRUE(s.history.load_history().empty()); },
     [](Stores& s) {
       return s.history.save_history({HistoryEntry{"h1", "the new dictation", 1, false, {}, 1}});
     },
     "the new dictation"},
    {"notes.json", [](Stores& s) { (void)s.notes.load_notes(); },
     [](Stores& s) -> Result<void> {
       // save_note returns the saved note, so its outcome is reduced to success or error to fit
       // the common signature.
       auto saved = s.notes.save_note("", "the new note", {});
       if (!saved) return saved.error();
       return success();
     },
     "the new note"},
    {"snippets.json", [](Stores& s) { EXPECT_TRUE(s.snippets.load_snippets().empty()); },
     [](Stores& s) {
       return s.snippets.save_snippets({{"s1", "sig", "the new snippet"}});
     },
     "the new snippet"},
};

class FifoInPlaceOfStoreFile : public ::testing::TestWithParam<StoreCase> {
 protected:
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  Stores stores{data_dir, protector, autostart};
};

TEST_P(FifoInPlaceOfStoreFile, ReadsAsUnreadableAndTheNextChangeMovesItAside) {
  const auto& store = GetParam();
  const auto file = dir.path() / store.file;
  // Nobody ever opens the other end, so the store has to look at the file type before it reads.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Starts before the load, so the message is caught whichever of the two actions logs it.
  testing::LogCapture log("error");

  store.load(stores);
  ASSERT_TRUE(store.change(stores).ok());

  // Something follows the prefix in the copy's name, so the directory is searched by prefix.
  // Exactly one copy must exist although the file was met by both the load and the change.
  const auto copies = names_starting_with(dir.path(), std::string(store.file) + ".unreadable-");
  ASSERT_EQ(copies.size(), 1u);
  // Asks for the type without opening the entry, which could block. It must still be a FIFO, so
  // the original was moved and not replaced by a copy of its content.
  EXPECT_EQ(std::filesystem::symlink_status(dir.path() / copies[0]).type(),
            std::filesystem::file_type::fifo);
  EXPECT_NE(read_text(file).find(store.changed_text), std::string::npos) << read_text(file);
  EXPECT_NE(log.text().find(file.string() + " cannot be read (it is not a regular file)"),
            std::string::npos)
      << log.text();
}

TEST_P(FifoInPlaceOfStoreFile, AsItsLockFailsTheChangeWithoutWaiting) {
  const auto& store = GetParam();
  const auto lock = dir.path() / (std::string(store.file) + ".lock");
  // Here the store's own file is absent and only the lock's place is taken. The lock is not moved
  // aside as the data file is: the change fails, names the lock's path in its error and writes
  // nothing.
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);

  auto changed = store.change(stores);
  ASSERT_FALSE(changed.ok());
  EXPECT_NE(changed.error().text.find(lock.string()), std::string::npos) << changed.error().text;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / store.file));
}

INSTANTIATE_TEST_SUITE_P(Stores, FifoInPlaceOfStoreFile, ::testing::ValuesIn(k_stores),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           // Drops the extension, since a test name may not contain a dot:
                           // "notes.json" becomes "notes".
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace quorlet::stores
