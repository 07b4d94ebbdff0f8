// A store file that its store cannot read still reads as the store's rule says, but the next
// change moves it aside instead of destroying what the user had in it.

#include <gtest/gtest.h>

#include <regex>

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
using testing::write_text;

enum class Store { settings, history, notes, snippets };

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores. The text is written to the store's file as it stands.
struct DamageCase {
  const char* name;
  Store store;
  std::string text;
};

// The stores keep these files directly in the data directory; the test builds its paths from the
// same names.
const char* file_name(Store store) {
  switch (store) {
    case Store::settings:
      return "settings.json";
    case Store::history:
      return "history.json";
    case Store::notes:
      return "notes.json";
    case Store::snippets:
      return "snippets.json";
  }
  // Each enumerator returns above. This covers a value outside the enumeration, which the type can
  // hold.
  return "";
}

// The store's ordinary change.
void change(Stores& stores, Store store) {
  // A failed ASSERT in here leaves this function but not the calling test, which goes on to its
  // own checks with the failure already recorded.
  switch (store) {
    case Store::settings: {
      // Starting from the defaults means that nothing from the damaged file is carried into the
      // saved settings.
      Settings settings = default_settings();
      settings.auto_paste = false;
      ASSERT_TRUE(stores.settings.save_settings(settings).ok());
      break;
    }
    case Store::history:
      stores.history.append_history("the new dictation", false, std::nullopt, 1);
      break;
    case Store::notes:
      ASSERT_TRUE(stores.notes.save_note("", "the new note", {}).ok());
      break;
    case Store::snippets:
      ASSERT_TRUE(stores.snippets.save_snippets({{"s1", "sig", "the new snippet"}}).ok());
      break;
  }
}

// Tells the new file from the damaged one. The history, notes and snippets changes all contain
// "the new", settings are known by autoPaste being false, and no damaged text in the table holds
// either. The settings search includes the space after the colon, so it depends on how the file is
// laid out.
bool holds_the_change(const std::string& text, Store store) {
  if (store == Store::settings) return text.find("\"autoPaste\": false") != std::string::npos;
  return text.find("the new") != std::string::npos;
}

class UnreadableStoreFile : public ::testing::TestWithParam<DamageCase> {
 protected:
  // The order matters: the stores are built last, from the members above them. They are also built
  // before the test writes the damaged file, so the damage has to be noticed when the change is
  // made, not at construction.
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  Stores stores{data_dir, protector, autostart};
};

TEST_P(UnreadableStoreFile, IsMovedAsideByTheNextChangeAndTheReasonLogged) {
  const auto& damage = GetParam();
  const std::string name = file_name(damage.store);
  const auto file = dir.path() / name;
  write_text(file, damage.text);
  // The capture must begin before the change, because the reason is logged while the change is
  // being made.
  testing::LogCapture log("error");

  change(stores, damage.store);

  // The copy stays in the same folder under the old name plus a suffix, so listing by prefix finds
  // it. Exactly one is required before copies[0] is used.
  const auto copies = names_starting_with(dir.path(), name + ".unreadable-");
  ASSERT_EQ(copies.size(), 1u);
  // The suffix is eight digits, a hyphen and six digits, as in
  // notes.json.unreadable-00000000-000000. The whole name has to match, so anything added after
  // the last digit fails.
  EXPECT_TRUE(std::regex_match(copies[0], std::regex(".*\\.json\\.unreadable-\\d{8}-\\d{6}")))
      << copies[0];
  // The copy must equal the damaged text byte for byte, including a byte-order mark or bytes that
  // are not UTF-8.
  EXPECT_EQ(read_text(dir.path() / copies[0]), damage.text);
  EXPECT_TRUE(holds_the_change(read_text(file), damage.store)) << read_text(file);
  const auto logged = log.text();
  // What follows the parenthesis depends on the kind of damage, so the test stops there. The next
  // check makes sure that the log also names the copy, which tells the user where the old content
  // went.
  EXPECT_NE(logged.find(file.string() + " cannot be read ("), std::string::npos) << logged;
  EXPECT_NE(logged.find(copies[0]), std::string::npos) << logged;

  // The file written in its place is readable: the next change moves nothing.
  change(stores, damage.store);
  // The count is still the one copy from the first change; a second would mean that the store
  // cannot read what it wrote itself.
  EXPECT_EQ(names_starting_with(dir.path(), name + ".unreadable-").size(), 1u);
}

// The same four kinds of damage for every store: a file cut short, a byte-order mark, one
// member of the wrong type, text that is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Damage, UnreadableStoreFile,
    ::testing::Values(
        DamageCase{"SettingsTruncated", Store::settings, R"({"autoPaste": true, "inputLang)"},
        DamageCase{"SettingsWithByteOrderMark", Store::settings,
                   "\xEF\xBB\xBF{\"inputLanguage\": \"de\"}"},
        DamageCase{"SettingsMemberOfWrongType", Store::settings,
                   R"({"inputLanguage": "de", "saveHistory": "no"})"},
        DamageCase{"SettingsNotUtf8", Store::settings, "{\"inputLanguage\": \"fran\xE7\x61is\"}"},
        DamageCase{"HistoryTruncated", Store::history,
                   R"([{"id": "a", "text": "one"}, {"id": "b", "text": "two"}, {"id": "c", "te)"},
        DamageCase{"HistoryWithByteOrderMark", Store::history,
                   "\xEF\xBB\xBF[{\"id\": \"a\", \"text\": \"one\"}]"},
        DamageCase{
            "HistoryMemberOfWrongType", Store::history,
            R"([{"id": "a", "text": "one"}, {"id": "b", "text": "two", "durationMs": "5"}])"},
        DamageCase{"HistoryNotUtf8", Store::history, "[{\"id\": \"a\", \"text\": \"caf\xE9\"}]"},
        DamageCase{"NotesTruncated", Store::notes, R"([{"id": "a", "title": "Plan", "plainT)"},
        DamageCase{"NotesWithByteOrderMark", Store::notes,
                   "\xEF\xBB\xBF[{\"id\": \"a\", \"title\": \"t\", \"plainText\": \"p\", "
                   "\"tags\": [], \"createdAt\": 1, \"updatedAt\": 1}]"},
        DamageCase{"NotesMemberOfWrongType", Store::notes,
                   R"([{"id": "a", "title": "t", "plainText": "p", "tags": "x", "createdAt": 1,)"
                   R"( "updatedAt": 1}])"},
        DamageCase{"NotesNotUtf8", Store::notes,
                   "[{\"id\": \"a\", \"title\": \"\xFF\", \"plainText\": \"p\", \"tags\": [], "
                   "\"createdAt\": 1, \"updatedAt\": 1}]"},
        DamageCase{"SnippetsTruncated", Store::snippets, R"([{"trigger": "addr", "content": "1 )"},
        DamageCase{"SnippetsWithByteOrderMark", Store::snippets,
                   "\xEF\xBB\xBF[{\"trigger\": \"addr\", \"content\": \"1 Main St\"}]"},
        DamageCase{"SnippetsMemberOfWrongType", Store::snippets,
                   R"([{"trigger": "addr", "content": 12}])"},
        DamageCase{"SnippetsNotUtf8", Store::snippets,
                   "[{\"trigger\": \"addr\", \"content\": \"\xC0\"}]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::stores
