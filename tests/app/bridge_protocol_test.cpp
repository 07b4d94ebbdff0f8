/*
 * Pins the format of the messages between pages and program in both directions. Incoming text goes
 * through parse_page_message, and the tests check which kind of message comes back and what it
 * holds. Outgoing answers and events come from reply_script and event_script; delivered() strips
 * the call around them, so most tests compare the JSON inside as parsed values. That comparison
 * ignores member order, so the order has a test of its own on the raw script.
 */
#include "app/bridge/bridge_protocol.h"

#include <gtest/gtest.h>

namespace quorlet::app {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The && turns the script into a no-op in a page that has not defined the receiver, where a bare
// call would throw.
constexpr std::string_view k_prefix = "window.__quorlet_receive&&window.__quorlet_receive(";

// The message a script hands to the page.
json delivered(const std::string& script) {
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(script.starts_with(k_prefix)) << script;
  EXPECT_TRUE(script.ends_with(")")) << script;
  // Drops the prefix and the one closing parenthesis. What is left must be exactly one JSON value:
  // parse throws on trailing text, which gtest reports as a failure.
  return json::parse(script.substr(k_prefix.size(), script.size() - k_prefix.size() - 1));
}

TEST(ParsePageMessage, ReadsCommandsShellRequestsAndEvents) {
  auto call = parse_page_message(R"({"id":7,"cmd":"cmd_save_note","args":{"title":"t"}})");
  ASSERT_TRUE(std::holds_alternative<CommandCall>(call));
  EXPECT_EQ(std::get<CommandCall>(call).id, 7u);
  EXPECT_EQ(std::get<CommandCall>(call).name, "cmd_save_note");
  EXPECT_EQ(std::get<CommandCall>(call).args, json({{"title", "t"}}));

  // Missing and null args both become an empty object, so a handler sees one form of "no
  // arguments".
  for (const char* without_args :
       {R"({"id":1,"cmd":"cmd_app_version"})", R"({"id":1,"cmd":"cmd_app_version","args":null})"}) {
    auto parsed = parse_page_message(without_args);
    ASSERT_TRUE(std::holds_alternative<CommandCall>(parsed)) << without_args;
    EXPECT_EQ(std::get<CommandCall>(parsed).args, json::object()) << without_args;
  }

  auto request = parse_page_message(R"({"id":2,"shell":"hide_window"})");
  ASSERT_TRUE(std::holds_alternative<ShellRequest>(request));
  EXPECT_EQ(std::get<ShellRequest>(request).name, "hide_window");

  auto event = parse_page_message(R"({"emit":"notes-updated"})");
  ASSERT_TRUE(std::holds_alternative<PageEvent>(event));
  EXPECT_EQ(std::get<PageEvent>(event).name, "notes-updated");
  EXPECT_TRUE(std::get<PageEvent>(event).payload.is_null());
}

struct BadCase {
  const char* name;
  const char* message;
  // The id the parser could still read, which is what an answer needs; nullopt when there is none
  // to answer to.
  std::optional<std::uint64_t> id;
};

class BadPageMessage : public testing::TestWithParam<BadCase> {};

TEST_P(BadPageMessage, IsRefusedAndAnsweredWhenItsIdIsReadable) {
  auto parsed = parse_page_message(GetParam().message);
  ASSERT_TRUE(std::holds_alternative<BadMessage>(parsed));
  EXPECT_EQ(std::get<BadMessage>(parsed).id, GetParam().id);
  EXPECT_FALSE(std::get<BadMessage>(parsed).reason.empty());
}

// The first row contains an id, but in text that does not parse as a whole, so it counts as
// unreadable. 9007199254740992 is 2^53, one past the largest integer a page's numbers hold
// exactly: 2^53 + 1 would round to the same value, so two calls could share an id. From id 3 on
// the id is good and the fault lies elsewhere, so it must be reported back. An event carries no id
// at all.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadPageMessage,
    testing::Values(BadCase{"not_json", R"({"id":1,"cmd":)", std::nullopt},
                    BadCase{"not_object", R"([1,"cmd"])", std::nullopt},
                    BadCase{"no_id", R"({"cmd":"cmd_app_version"})", std::nullopt},
                    BadCase{"negative_id", R"({"id":-1,"cmd":"x"})", std::nullopt},
                    BadCase{"fractional_id", R"({"id":1.5,"cmd":"x"})", std::nullopt},
                    BadCase{"text_id", R"({"id":"1","cmd":"x"})", std::nullopt},
                    BadCase{"id_beyond_page_integers", R"({"id":9007199254740992,"cmd":"x"})",
                            std::nullopt},
                    BadCase{"neither_cmd_nor_shell", R"({"id":3})", 3},
                    BadCase{"both_cmd_and_shell", R"({"id":4,"cmd":"a","shell":"b"})", 4},
                    BadCase{"name_not_text", R"({"id":5,"cmd":5})", 5},
                    BadCase{"args_array", R"({"id":6,"cmd":"x","args":[1]})", 6},
                    BadCase{"args_text", R"({"id":6,"cmd":"x","args":"a"})", 6},
                    BadCase{"event_name_not_text", R"({"emit":1})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyScript, CarriesTheIdWithResultOrErrorText) {
  EXPECT_EQ(delivered(reply_script(3, ordered_json({{"state", "idle"}}))),
            json({{"id", 3}, {"result", {{"state", "idle"}}}}));
  // A command with nothing to return still sends a result member, holding null, so the page can
  // tell success from failure by which member is there.
  EXPECT_EQ(delivered(reply_script(4, Result<ordered_json>(ordered_json()))),
            json({{"id", 4}, {"result", nullptr}}));
  EXPECT_EQ(delivered(reply_script(5, Error{"Note not found"})),
            json({{"id", 5}, {"error", "Note not found"}}));
}

// Put in raw, the quote and parenthesis would end the string and the call, and U+2028 ended a line
// inside string literals before ES2019.
TEST(ReplyScript, KeepsTextThatLooksLikeScriptInsideTheMessage) {
  const std::string hostile = "\"); alert(1); (\"\u2028</script>";
  EXPECT_EQ(delivered(reply_script(1, ordered_json(hostile)))["result"], hostile);
}

// The byte 0xff occurs nowhere in valid UTF-8, and the JSON library's dump throws on it by
// default. The literal is split because "\xffb" would read b as a further hex digit.
TEST(ReplyScript, ReplacesInvalidUtf8InsteadOfFailing) {
  EXPECT_EQ(delivered(reply_script(1, ordered_json(std::string("a\xff"
                                                               "b"))))["result"],
            "a\uFFFDb");
}

TEST(ReplyScript, KeepsTheMemberOrderOfRecords) {
  const auto script = reply_script(2, ordered_json({{"state", "recording"}, {"started_at_ms", 5}}));
  // Searches the raw text because json sorts its keys: parsed, started_at_ms would come before
  // state whatever the script said.
  EXPECT_NE(script.find(R"({"id":2,"result":{"state":"recording","started_at_ms":5}})"),
            std::string::npos)
      << script;
}

TEST(EventScript, CarriesNameAndPayload) {
  EXPECT_EQ(
      delivered(event_script("overlay", {{"state", "recording"}, {"started_at_ms", 5}})),
      json({{"event", "overlay"}, {"payload", {{"state", "recording"}, {"started_at_ms", 5}}}}));
  EXPECT_EQ(delivered(event_script("notes-updated", nullptr)),
            json({{"event", "notes-updated"}, {"payload", nullptr}}));
}

}  // namespace
}  // namespace quorlet::app
