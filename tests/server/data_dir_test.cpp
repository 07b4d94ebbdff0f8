/*
 * Checks that initialising a data directory creates its secrets and database, keeps directory and
 * secrets to the owner alone and refuses to run twice, and that load_config either loads a JSON
 * file or names what is wrong with it. Each test works in its own temporary directory. The config
 * table tests only acceptance and a fragment of the error text; the two tests after it look at the
 * values that were loaded.
 */
#include "server/data_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quorlet::server {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, InitialiseMakesPrivateRandomSecrets) {
  testing::TempDir temp;
  // Neither "first" nor "nested" exists yet, so initialise() has to create the whole path. The
  // second directory is there to compare secrets with.
  const DataDir first(temp.path() / "first" / "nested");
  const DataDir second(temp.path() / "second");
  ASSERT_FALSE(first.is_initialised());
  ASSERT_TRUE(first.initialise().ok());
  ASSERT_TRUE(second.initialise().ok());
  EXPECT_TRUE(first.is_initialised());

  // Equality, not a mask: one extra bit for group or others fails the test. The directory is 0700
  // and the two files are 0600.
  EXPECT_EQ(fs::status(first.root()).permissions(), fs::perms::owner_all);
  for (const auto& file : {first.anon_key_file(), first.jwt_secret_file()}) {
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << file;
  }
  EXPECT_TRUE(fs::exists(first.database()));

  const auto key = first.anon_key();
  const auto secret = first.jwt_secret();
  ASSERT_TRUE(key.ok() && secret.ok());
  EXPECT_GE(key->size(), 43u);
  EXPECT_NE(*key, *secret);
  EXPECT_NE(*key, second.anon_key().value());
  EXPECT_NE(*secret, second.jwt_secret().value());
}

TEST(DataDir, InitialiseNeverReplacesExistingSecrets) {
  testing::TempDir temp;
  const DataDir dir(temp.path() / "data");
  ASSERT_TRUE(dir.initialise().ok());
  const std::string key = dir.anon_key().value();
  const auto again = dir.initialise();
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().text.find("initialised already"), std::string::npos);
  // Reading the key again after the refusal shows that the failed call left it as it was.
  EXPECT_EQ(dir.anon_key().value(), key);
}

struct ConfigCase {
  const char* name;
  const char* text;        // nullptr: no file
  const char* error_part;  // nullptr: loads
};

// The table registers as Cases/ConfigFile, so the plain TESTs below can use the name ConfigFile
// without mixing fixtures in one suite.
class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, LoadsOrSaysWhatIsWrong) {
  testing::TempDir temp;
  const fs::path file = temp.path() / "config.json";
  // The temporary stream closes at the end of the statement, so the text is written out before
  // load_config reads it. A null text creates no file, and an absent file has to load.
  if (GetParam().text) std::ofstream(file) << GetParam().text;
  const auto config = load_config(file);
  if (!GetParam().error_part) {
    EXPECT_TRUE(config.ok()) << config.error().text;
  } else {
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().text.find(GetParam().error_part), std::string::npos)
        << config.error().text;
  }
}

// Errors name a member by its dotted path, as in "chat.apikey", and an unknown member is refused
// both at the top and inside a section. The transcription part of both_endpoints shows that
// api_key may be left out, while no_model shows that model may not. For refresh_token_days, 0 is
// refused as below the minimum of 1, and "30" because it is text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFile,
    ::testing::Values(ConfigCase{"absent", nullptr, nullptr},
                      ConfigCase{"empty_object", "{}", nullptr},
                      ConfigCase{"both_endpoints",
                                 R"({"chat":{"base_url":"https://h/v1","model":"m","api_key":"k"},
                       "transcription":{"base_url":"http://127.0.0.1:9/v1","model":"w"}})",
                                 nullptr},
                      ConfigCase{"not_json", "chat = yes", "not a JSON object"},
                      ConfigCase{"array", "[]", "not a JSON object"},
                      ConfigCase{"misspelt_section", R"({"chats":{}})", "unknown member chats"},
                      ConfigCase{"misspelt_member",
                                 R"({"chat":{"base_url":"https://h","model":"m","apikey":"k"}})",
                                 "unknown member chat.apikey"},
                      ConfigCase{"no_model", R"({"chat":{"base_url":"https://h"}})", "chat.model"},
                      ConfigCase{"ftp_url",
                                 R"({"transcription":{"base_url":"ftp://h","model":"m"}})",
                                 "transcription.base_url"},
                      ConfigCase{"model_not_text", R"({"chat":{"base_url":"https://h","model":5}})",
                                 "chat.model must be a text"},
                      ConfigCase{"settings", R"({"refresh_token_days":7,"limits":{
                       "request_seconds":5,"connections_per_address":4,
                       "sign_in_failures_per_account":3,"sign_in_failures_per_address":9}})",
                                 nullptr},
                      ConfigCase{"zero_days", R"({"refresh_token_days":0})",
                                 "refresh_token_days must be a whole number from 1"},
                      ConfigCase{"days_as_text", R"({"refresh_token_days":"30"})",
                                 "refresh_token_days must be a whole number"},
                      ConfigCase{"negative_limit", R"({"limits":{"request_seconds":-1}})",
                                 "limits.request_seconds must be a whole number"},
                      ConfigCase{"misspelt_limit", R"({"limits":{"connections":4}})",
                                 "unknown member limits.connections"}),
    [](const auto& info) { return info.param.name; });

TEST(ConfigFile, EndpointsCarryTheirValues) {
  testing::TempDir temp;
  const fs::path file = temp.path() / "config.json";
  std::ofstream(file) << R"({"chat":{"base_url":"https://h/v1","model":"m","api_key":"k"}})";
  const auto config = load_config(file);
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(config->chat.has_value());
  EXPECT_EQ(config->chat->base_url, "https://h/v1");
  EXPECT_EQ(config->chat->model, "m");
  EXPECT_EQ(config->chat->api_key, "k");
  // A section that is not in the file leaves its optional empty.
  EXPECT_FALSE(config->transcription.has_value());
}

TEST(ConfigFile, SettingsKeepTheirDefaultsUnlessGiven) {
  testing::TempDir temp;
  const fs::path file = temp.path() / "config.json";
  std::ofstream(file) << R"({"refresh_token_days":7,"limits":{"connections_per_address":4}})";
  const auto config = load_config(file);
  ASSERT_TRUE(config.ok()) << config.error().text;
  EXPECT_EQ(config->refresh_token_days, 7u);
  EXPECT_EQ(config->limits.connections_per_address, 4u);
  // Compared with a default ServerLimits, so the test follows a change of that default; giving one
  // limit must not disturb the one beside it.
  EXPECT_EQ(config->limits.request_seconds, ServerLimits{}.request_seconds);

  const auto defaults = load_config(temp.path() / "absent.json");
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->refresh_token_days, 30u);
}

}  // namespace
}  // namespace quorlet::server
