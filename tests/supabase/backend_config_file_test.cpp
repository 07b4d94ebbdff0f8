/*
 * Checks how the backend's address and key are read from backend.json, with the build's own values
 * standing in when the file is absent or unusable. load_backend_config returns the config in use,
 * the file it came from and the problem that ruled a file out, and the table tests hold these
 * three against each other. The save and remove tests load again afterwards, so they check what a
 * later start would see. Tests that touch the disk do so in temporary directories of their own.
 */
#include "supabase/backend_config_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace quorlet::supabase {

// GoogleTest finds this by argument-dependent lookup, which does not search the unnamed namespace
// below, so it has to stand outside it. Without it a failed comparison would print the config as
// raw bytes.
void PrintTo(const BackendConfig& config, std::ostream* out) {
  *out << "{" << config.base_url << ", " << config.anon_key << "}";
}

namespace {

using quorlet::testing::names_starting_with;
using quorlet::testing::read_text;
using quorlet::testing::TempDir;
using quorlet::testing::write_text;

// These values differ from those in every file the tests write, so a comparison shows which source
// was used.
const BackendConfig k_built_in{"http://built.example:8787", "built-in-key"};
// Distinctive enough that finding it in a message can only mean the key was quoted.
constexpr const char* k_key = "k3y.of-the.file";

#ifndef _WIN32
// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100600 becomes 0600.
mode_t mode_of(const std::filesystem::path& path) {
  // Zeroed first, so a path that stat cannot read gives mode 0 and fails the comparison.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}
#endif

// The optional members together describe the outcome. No content, no from_file and no reason is
// the silent fallback for an absent file; a reason always goes with content that was rejected.
struct LoadCase {
  const char* name;
  // The file's content; none: no file.
  std::optional<std::string> content;
  // The config read from the file; none: the build's values stand in.
  std::optional<BackendConfig> from_file;
  // Part of the reason given for not using the file; none: no problem.
  std::optional<std::string> reason;
};

class LoadBackendConfig : public ::testing::TestWithParam<LoadCase> {
 protected:
  TempDir dir;
  std::filesystem::path file = dir.path() / "backend.json";
};

TEST_P(LoadBackendConfig, UsesAUsableFileElseTheBuildAndSaysWhy) {
  const auto& param = GetParam();
  if (param.content) write_text(file, *param.content);
  const auto in_use = load_backend_config(dir.path(), k_built_in);

  EXPECT_EQ(in_use.config, param.from_file.value_or(k_built_in));
  // The file is named only when its values are in use; a rejected file appears in the problem text
  // instead.
  EXPECT_EQ(in_use.file, param.from_file ? std::optional(file) : std::nullopt);
  // This has to be an ASSERT, because the problem is dereferenced below whenever a reason is
  // expected.
  ASSERT_EQ(in_use.problem.has_value(), param.reason.has_value()) << in_use.problem.value_or("");
  if (!param.reason) return;
  const std::string problem = *in_use.problem;
  // The message is the path, the reason in parentheses and then the backend used instead. The
  // start and end are checked exactly, the reason only as a part, since a parser adds details of
  // its own.
  EXPECT_TRUE(problem.starts_with(file.string() + " cannot be used (")) << problem;
  EXPECT_NE(problem.find(*param.reason), std::string::npos) << problem;
  EXPECT_TRUE(problem.ends_with("; the build's backend http://built.example:8787 is used instead"))
      << problem;
  // The key must stay out of the message even when the JSON is broken, where a parser's own error
  // text may quote what it has just read.
  EXPECT_EQ(problem.find(k_key), std::string::npos) << "the key is quoted: " << problem;
}

std::string file_with(const std::string& members) {
  return "{" + members + "}";
}

// A valid url comes back exactly as written, with its upper-case scheme and final slash. White
// space after the object is accepted, but " x" is a parse error. A port alone does not count as a
// host. In LineBreakInKey the raw string holds a backslash and an n, which JSON decodes to a real
// line break inside the key.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadBackendConfig,
    ::testing::Values(
        LoadCase{"Absent", std::nullopt, std::nullopt, std::nullopt},
        LoadCase{"Valid",
                 file_with(R"("url": "https://api.example.org", "anonKey": "k3y.of-the.file")"),
                 BackendConfig{"https://api.example.org", k_key}, std::nullopt},
        LoadCase{
            "UnknownMembersAndTrailingLineBreak",
            file_with(R"("anonKey": "k3y.of-the.file", "url": "HTTP://10.0.0.2:8787/", "x": 1)") +
                "\r\n",
            BackendConfig{"HTTP://10.0.0.2:8787/", k_key}, std::nullopt},
        LoadCase{"BadJson", R"({"url": "http://a", "anonKey": "k3y.of-the.file",)", std::nullopt,
                 "parse error"},
        LoadCase{"TrailingText",
                 file_with(R"("url": "http://a", "anonKey": "k3y.of-the.file")") + " x",
                 std::nullopt, "parse error"},
        LoadCase{"Empty", "", std::nullopt, "parse error"},
        LoadCase{"NotAnObject", R"(["http://a", "k3y.of-the.file"])", std::nullopt,
                 "expected an object"},
        LoadCase{"NotUtf8",
                 file_with("\"url\": \"http://caf\xE9\", \"anonKey\": \"k3y.of-the.file\""),
                 std::nullopt, "UTF-8"},
        LoadCase{"UrlMissing", file_with(R"("anonKey": "k3y.of-the.file")"), std::nullopt,
                 "missing member `url`"},
        LoadCase{"KeyMissing", file_with(R"("url": "http://a")"), std::nullopt,
                 "missing member `anonKey`"},
        LoadCase{"UrlNotText", file_with(R"("url": 8787, "anonKey": "k3y.of-the.file")"),
                 std::nullopt, "invalid type for `url`: expected a string"},
        LoadCase{"KeyNull", file_with(R"("url": "http://a", "anonKey": null)"), std::nullopt,
                 "invalid type for `anonKey`: expected a string"},
        LoadCase{"OtherScheme", file_with(R"("url": "ftp://a", "anonKey": "k3y.of-the.file")"),
                 std::nullopt, "the url is not an http:// or https:// address"},
        LoadCase{"NoScheme", file_with(R"("url": "127.0.0.1:8787", "anonKey": "k3y.of-the.file")"),
                 std::nullopt, "the url is not an http:// or https:// address"},
        LoadCase{"NoHost", file_with(R"("url": "https:///v1", "anonKey": "k3y.of-the.file")"),
                 std::nullopt, "the url is not an http:// or https:// address"},
        LoadCase{"PortWithoutHost",
                 file_with(R"("url": "http://:8787", "anonKey": "k3y.of-the.file")"), std::nullopt,
                 "the url is not an http:// or https:// address"},
        LoadCase{"SpaceInUrl", file_with(R"("url": "http://a b", "anonKey": "k3y.of-the.file")"),
                 std::nullopt, "the url is not an http:// or https:// address"},
        LoadCase{"EmptyKey", file_with(R"("url": "http://a", "anonKey": "")"), std::nullopt,
                 "the anonymous key is empty"},
        LoadCase{"LineBreakInKey",
                 file_with(R"("url": "http://a", "anonKey": "k3y.of-the.file\n")"), std::nullopt,
                 "the anonymous key holds white space or control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// Having no directory at all is treated like an absent file: the build's values are used and no
// problem is reported.
TEST(LoadBackendConfig, WithoutAConfigurationDirectoryUsesTheBuild) {
  const auto in_use = load_backend_config(std::nullopt, k_built_in);
  EXPECT_EQ(in_use.config, k_built_in);
  EXPECT_FALSE(in_use.file);
  EXPECT_FALSE(in_use.problem);
}

// make is a plain function pointer, so the lambdas given for it cannot capture anything; they
// derive every path from the file they are passed.
struct UnreadableCase {
  const char* name;
  void (*make)(const std::filesystem::path& file);
  std::string reason;
  bool by_permissions = false;  // a user who passes every permission check can read it
};

#ifdef _WIN32
// Windows refuses to open a folder as a file without saying more.
const std::string k_directory_reason = std::system_category().message(ERROR_ACCESS_DENIED);
#else
// Here the loader's own wording is expected, the same as for a FIFO, and not a message from the
// system.
const std::string k_directory_reason = "it is not a regular file";
#endif

class UnreadableBackendConfig : public ::testing::TestWithParam<UnreadableCase> {};

// Whatever keeps the file from being read, it is reported with the reason, and nothing waits
// on a file that never ends (a FIFO with no writer).
TEST_P(UnreadableBackendConfig, IsReportedAndTheBuildIsUsed) {
  TempDir dir;
  const auto file = dir.path() / "backend.json";
  GetParam().make(file);
  // Some users, such as root, can open a file that has no permission bits, so the test tries it
  // first. The flag must be tested before the open: opening the FIFO for reading would wait
  // forever for a writer.
  if (GetParam().by_permissions && std::ifstream(file).is_open()) {
    GTEST_SKIP() << "file permissions do not bind this user";
  }
  const auto in_use = load_backend_config(dir.path(), k_built_in);
  EXPECT_EQ(in_use.config, k_built_in);
  // A missing problem becomes an empty string, in which the reason is not found, so the check
  // fails instead of dereferencing nothing.
  EXPECT_NE(in_use.problem.value_or("").find(GetParam().reason), std::string::npos)
      << in_use.problem.value_or("");
}

// This array copies k_directory_reason, so it must stay below that string: within one source file
// such objects are initialized from top to bottom.
const UnreadableCase k_unreadable_files[] = {
    UnreadableCase{
        "Directory",
        [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
        k_directory_reason},
#ifndef _WIN32
    UnreadableCase{
        "Fifo",
        [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        "it is not a regular file"},
    UnreadableCase{"SymbolicLink",
                   [](const std::filesystem::path& file) {
                     // The link's target is a valid config, so only the link itself can be the
                     // cause of the refusal.
                     const auto real = file.parent_path() / "real.json";
                     write_text(real, R"({"url": "http://a", "anonKey": "k"})");
                     std::filesystem::create_symlink(real, file);
                   },
                   "it is a symbolic link"},
#endif
    UnreadableCase{"NoReadPermission",
                   [](const std::filesystem::path& file) {
                     write_text(file, R"({"url": "http://a", "anonKey": "k"})");
                     // The permissions go last, since the file could not be opened for writing
                     // after this.
                     std::filesystem::permissions(file, std::filesystem::perms::none);
                   },
                   "Permission denied", true}};

INSTANTIATE_TEST_SUITE_P(Files, UnreadableBackendConfig, ::testing::ValuesIn(k_unreadable_files),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveBackendConfig, WritesAPrivateFileThatLoadsBack) {
  TempDir home;
  // Neither folder exists yet, so the first save has to create both. The second save then replaces
  // an existing file.
  const auto dir = home.path() / "config" / "Quorlet";
  ASSERT_TRUE(save_backend_config(dir, {"http://old.example", "old"}).ok());
  const BackendConfig config{"https://api.example.org", k_key};
  const auto saved = save_backend_config(dir, config);
  ASSERT_TRUE(saved.ok()) << saved.error().text;

  // The url comes first, the indent is two spaces and no line break follows the closing brace.
  EXPECT_EQ(read_text(dir / "backend.json"),
            "{\n  \"url\": \"https://api.example.org\",\n  \"anonKey\": \"k3y.of-the.file\"\n}");
#ifndef _WIN32
  // Windows keeps them private through the access rules the user's folders pass on instead.
  EXPECT_EQ(mode_of(dir / "backend.json"), 0600);
  EXPECT_EQ(mode_of(dir), 0700);
#endif
  // Listing by prefix would also show a temporary file left behind by either of the two saves.
  EXPECT_EQ(names_starting_with(dir, "backend.json"), std::vector<std::string>{"backend.json"});
  const auto in_use = load_backend_config(dir, k_built_in);
  EXPECT_EQ(in_use.config, config);
  EXPECT_FALSE(in_use.problem);
}

TEST(SaveBackendConfig, RefusesValuesThatNameNoBackendAndKeepsTheFile) {
  TempDir dir;
  const BackendConfig kept{"http://kept.example", "kept"};
  ASSERT_TRUE(save_backend_config(dir.path(), kept).ok());
  // Each config has a single fault, an empty key or a scheme other than http and https, so each
  // check is exercised alone. Both must be refused before the existing file is touched.
  for (const BackendConfig& bad :
       {BackendConfig{"http://a", ""}, BackendConfig{"file:///x", "k"}}) {
    const auto saved = save_backend_config(dir.path(), bad);
    EXPECT_FALSE(saved.ok()) << bad.base_url;
  }
  EXPECT_EQ(load_backend_config(dir.path(), k_built_in).config, kept);
}

// Removing a file that is not there is a success with the value false, not an error. The ASSERT on
// ok comes before each dereference because a failed result has no value to read.
TEST(RemoveBackendConfig, SaysWhetherThereWasAFile) {
  TempDir dir;
  ASSERT_TRUE(save_backend_config(dir.path(), {"http://a", "k"}).ok());
  auto removed = remove_backend_config(dir.path());
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(*removed);
  removed = remove_backend_config(dir.path());
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(*removed);
  EXPECT_EQ(load_backend_config(dir.path(), k_built_in).config, k_built_in);
}

}  // namespace
}  // namespace quorlet::supabase
