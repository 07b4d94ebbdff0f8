/*
 * Checks the dispatcher alone, with two small commands in place of the real ones. A call passes
 * through the name lookup, then the argument checks, then the handler, and the cases stop it at
 * each of these stages and compare the exact error text. The remaining tests read back what
 * registration recorded: names, argument types, answer type and the thread a command belongs on.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

namespace quorlet::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

class DispatchTest : public ::testing::Test {
 protected:
  // The template arguments are the handler's parameter types, and the key list names them in the
  // same order: "id" is the string and "tags" the list. cmd_fail takes no arguments and always
  // returns an error.
  void SetUp() override {
    dispatcher.add<std::string, std::vector<std::string>>(
        Runs::OnWorker, "cmd_tag", {"id", "tags"}, "Tagged",
        [this](std::string id, std::vector<std::string> tags) -> CommandResult {
          ++calls;
          return ordered_json{{"id", id}, {"count", tags.size()}};
        });
    dispatcher.add(Runs::OnWindowThread, "cmd_fail", {}, "null",
                   []() -> CommandResult { return Error{"Note not found"}; });
  }

  Dispatcher dispatcher;
  // Counts runs of the cmd_tag handler only; cmd_fail does not touch it.
  int calls = 0;
};

// Exactly one of result and error is set, and that choice decides which branch of the test runs.
struct DispatchCase {
  // Becomes the last part of the GoogleTest test name, so it must be unique and free of spaces.
  const char* name;
  const char* command;
  const char* arguments;
  std::optional<std::string> result;  // compact JSON text
  std::optional<std::string> error;
};

class Dispatch : public DispatchTest, public ::testing::WithParamInterface<DispatchCase> {};

// Besides the answer, the call count shows that a refused call never reached the cmd_tag handler.
TEST_P(Dispatch, ChecksNamesAndArgumentsBeforeTheHandler) {
  const auto& c = GetParam();
  auto answer = dispatcher.invoke(c.command, json::parse(c.arguments));
  if (c.result) {
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(answer->dump(), *c.result);
    EXPECT_EQ(calls, 1);
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, *c.error);
    EXPECT_EQ(calls, 0);
  }
}

// Arguments are found by key, so their order is free and extra ones are ignored. Null counts as no
// arguments, and the first declared key, "id", is reported as missing; an array is refused
// outright even if its values would fit. One null element makes the whole "tags" list ill-typed.
INSTANTIATE_TEST_SUITE_P(
    Calls, Dispatch,
    ::testing::Values(
        DispatchCase{"Answers", "cmd_tag", R"({"id": "a", "tags": ["x", "y"]})",
                     R"({"id":"a","count":2})", std::nullopt},
        DispatchCase{"ExtraArgumentsIgnored", "cmd_tag", R"({"tags": [], "id": "b", "more": 1})",
                     R"({"id":"b","count":0})", std::nullopt},
        DispatchCase{"UnknownName", "cmd_nothing", "{}", std::nullopt,
                     "unknown command cmd_nothing"},
        DispatchCase{"NameIsCaseSensitive", "CMD_TAG", R"({"id": "a", "tags": []})", std::nullopt,
                     "unknown command CMD_TAG"},
        DispatchCase{"MissingArgument", "cmd_tag", R"({"id": "a"})", std::nullopt,
                     "command cmd_tag missing required key tags"},
        DispatchCase{"NoArgumentsAtAll", "cmd_tag", "null", std::nullopt,
                     "command cmd_tag missing required key id"},
        DispatchCase{"IllTypedArgument", "cmd_tag", R"({"id": 7, "tags": []})", std::nullopt,
                     "invalid args `id` for command `cmd_tag`: expected a string"},
        DispatchCase{"IllTypedElement", "cmd_tag", R"({"id": "a", "tags": ["x", null]})",
                     std::nullopt,
                     "invalid args `tags` for command `cmd_tag`: expected an array of strings"},
        DispatchCase{"ArgumentsNotAnObject", "cmd_tag", R"(["a", []])", std::nullopt,
                     "command cmd_tag takes a JSON object of arguments"},
        DispatchCase{"HandlerFailure", "cmd_fail", "{}", std::nullopt, "Note not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// Registering a name twice throws instead of replacing the first handler.
TEST_F(DispatchTest, ListsNamesInRegistrationOrderAndRefusesTwins) {
  EXPECT_EQ(dispatcher.names(), (std::vector<std::string>{"cmd_tag", "cmd_fail"}));
  EXPECT_THROW(dispatcher.add(Runs::OnWindowThread, "cmd_fail", {}, "null",
                              []() -> CommandResult { return ordered_json(); }),
               std::logic_error);
}

// The type names come from the handler's C++ types: std::string is declared as "string" and a
// vector of strings as "string[]". The answer type is the text given at registration.
TEST_F(DispatchTest, DeclaresEachCommandAsThePagesCallIt) {
  const auto declarations = dispatcher.declarations();
  ASSERT_EQ(declarations.size(), 2u);
  EXPECT_EQ(declarations[0].name, "cmd_tag");
  ASSERT_EQ(declarations[0].arguments.size(), 2u);
  EXPECT_EQ(declarations[0].arguments[0].name, "id");
  EXPECT_EQ(declarations[0].arguments[0].type, "string");
  EXPECT_EQ(declarations[0].arguments[1].name, "tags");
  EXPECT_EQ(declarations[0].arguments[1].type, "string[]");
  EXPECT_EQ(declarations[0].answer, "Tagged");
  EXPECT_EQ(declarations[1].name, "cmd_fail");
  EXPECT_TRUE(declarations[1].arguments.empty());
  EXPECT_EQ(declarations[1].answer, "null");
}

TEST_F(DispatchTest, KeepsWhereEachCommandRuns) {
  EXPECT_EQ(dispatcher.runs("cmd_tag"), Runs::OnWorker);
  EXPECT_EQ(dispatcher.runs("cmd_fail"), Runs::OnWindowThread);
  // An unknown name is no error here and falls back to the window thread.
  EXPECT_EQ(dispatcher.runs("cmd_missing"), Runs::OnWindowThread);
}

}  // namespace
}  // namespace quorlet::commands
