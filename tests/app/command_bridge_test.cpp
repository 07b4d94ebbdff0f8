/*
 * Feeds CommandBridge the messages a page would send and checks which window gets which answer.
 * The fixture plays everything around the bridge: its run() is the command handler, QueuedTasks
 * holds asynchronous work, FakeShell logs window calls and a callback collects the answers in
 * deliveries_. Commands whose names start with cmd_async go to the queue; the others are answered
 * before receive() returns. Queued work runs on the test's own thread, in the order the test
 * picks, so the order of answers is fixed.
 */
#include "app/bridge/command_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "platform/fake/fake_shell.h"

namespace quorlet::app {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Holds asynchronous work until the test finishes it, as the worker pool and UI thread would.
class QueuedTasks final : public TaskRunner {
 public:
  // Only stores the pair; neither function runs before finish(), so a queued command leaves no
  // trace in ran_ until then.
  void run(std::function<Result<ordered_json>()> work,
           std::function<void(Result<ordered_json>)> done) override {
    queue_.push_back({std::move(work), std::move(done)});
  }
  // Finishes the queued task at this position.
  void finish(std::size_t index) {
    // The task leaves the queue before it runs, so a done callback that queues more work cannot
    // disturb it. Later tasks move down one place: after finish(0) the former task 1 is at 0. A
    // position past the end throws from at().
    auto task = std::move(queue_.at(index));
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(index));
    task.done(task.work());
  }
  std::size_t pending() const { return queue_.size(); }
  // Queued work runs only when the test finishes it.
  void wait_until_idle() override {}

 private:
  struct Task {
    std::function<Result<ordered_json>()> work;
    std::function<void(Result<ordered_json>)> done;
  };
  std::deque<Task> queue_;
};

class RecordingBrowser final : public platform::UrlOpener {
 public:
  // Notes the address before looking at failure, so opened counts attempts, failed ones included.
  Result<void> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (failure) return Error{*failure};
    return success();
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

// The message is kept as json, not ordered_json, so that comparing it does not depend on member
// order.
struct Delivery {
  std::string label;
  json message;
};

class CommandBridgeTest : public testing::Test {
 protected:
  CommandBridgeTest()
      : bridge_(
            CommandHandler{
                .run = [this](std::string_view name, const json& args) { return run(name, args); },
                .is_async = [](std::string_view name) { return name.starts_with("cmd_async"); }},
            tasks_, shell_, browser_, [this](std::string_view label, const ordered_json& message) {
              deliveries_.push_back({std::string(label), json(message)});
            }) {}

  // The command's name picks the outcome: an exception, an error, or a result that echoes the name
  // and arguments it was given. The name is noted first, so ran_ also lists commands that fail or
  // throw.
  Result<ordered_json> run(std::string_view name, const json& args) {
    ran_.emplace_back(name);
    if (name == "cmd_throws") throw std::runtime_error("handler bug");
    if (name == "cmd_fails" || name == "cmd_async_fails") return Error{"Note not found"};
    return ordered_json{{"name", name}, {"args", ordered_json(args)}};
  }

  platform::FakeShell shell_;
  RecordingBrowser browser_;
  QueuedTasks tasks_;
  std::vector<std::string> ran_;
  std::vector<Delivery> deliveries_;
  // Declared last so that it is built after the tasks, shell and browser handed to its constructor
  // and destroyed before them. Its callbacks also write to ran_ and deliveries_.
  CommandBridge bridge_;
};

// Both messages carry id 1 but come from different windows: each page numbers its own calls, so an
// answer finds its call only by window label and id together.
TEST_F(CommandBridgeTest, AnswersASynchronousCommandAtOnceInTheSendersWindow) {
  bridge_.receive("ask", R"({"id":1,"cmd":"cmd_get_ask_result","args":{"x":1}})");
  bridge_.receive("note_review", R"({"id":1,"cmd":"cmd_fails"})");
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[0].label, "ask");
  EXPECT_EQ(deliveries_[0].message,
            json({{"id", 1}, {"result", {{"name", "cmd_get_ask_result"}, {"args", {{"x", 1}}}}}}));
  EXPECT_EQ(deliveries_[1].label, "note_review");
  EXPECT_EQ(deliveries_[1].message, json({{"id", 1}, {"error", "Note not found"}}));
  EXPECT_EQ(tasks_.pending(), 0u);
}

TEST_F(CommandBridgeTest, AnswersAsynchronousCommandsWhenTheyFinishInAnyOrder) {
  bridge_.receive("main", R"({"id":1,"cmd":"cmd_async_usage"})");
  bridge_.receive("main", R"({"id":2,"cmd":"cmd_async_fails"})");
  bridge_.receive("main", R"({"id":3,"cmd":"cmd_sync"})");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].message["id"], 3);
  // The two asynchronous commands came first but have not run yet; only the synchronous one has.
  EXPECT_EQ(ran_, std::vector<std::string>{"cmd_sync"});

  // Position 1 holds id 2 and position 0 holds id 1. Finishing the later one first leaves position
  // 0 where it was, so the next line finishes id 1.
  tasks_.finish(1);
  tasks_.finish(0);
  ASSERT_EQ(deliveries_.size(), 3u);
  EXPECT_EQ(deliveries_[1].message, json({{"id", 2}, {"error", "Note not found"}}));
  EXPECT_EQ(deliveries_[2].message["id"], 1);
  EXPECT_EQ(deliveries_[2].label, "main");
}

TEST_F(CommandBridgeTest, TurnsAThrowingHandlerIntoAnErrorAnswer) {
  bridge_.receive("main", R"({"id":9,"cmd":"cmd_throws"})");
  ASSERT_EQ(deliveries_.size(), 1u);
  // The answer names the command but leaves out the exception's own text, "handler bug". The
  // exception must not escape receive() either, or the test would fail there.
  EXPECT_EQ(deliveries_[0].message, json({{"id", 9}, {"error", "cmd_throws failed unexpectedly"}}));
}

// An event has no id, so it is passed to the shell without any answer to the sender. One without a
// payload is relayed with null.
TEST_F(CommandBridgeTest, RelaysAPageEventToEveryWindow) {
  bridge_.receive("note_review", R"({"emit":"notes-updated"})");
  bridge_.receive("ask", R"({"emit":"custom","payload":{"n":1}})");
  EXPECT_EQ(shell_.calls(), (std::vector<std::string>{"emit_all notes-updated null",
                                                      R"(emit_all custom {"n":1})"}));
  EXPECT_TRUE(deliveries_.empty());
  EXPECT_TRUE(ran_.empty());
}

TEST_F(CommandBridgeTest, HidesTheWindowWhosePageAsks) {
  (void)shell_.show("ask");
  // show() is there only to make the window visible; its call is cleared so that the log holds
  // just what the bridge did. The request names no window: the label passed to receive() decides
  // which one is hidden.
  shell_.clear_calls();
  bridge_.receive("ask", R"({"id":4,"shell":"hide_window"})");
  EXPECT_EQ(shell_.calls(), std::vector<std::string>{"hide ask"});
  EXPECT_FALSE(shell_.is_visible("ask"));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].message, json({{"id", 4}, {"result", nullptr}}));
}

TEST_F(CommandBridgeTest, OpensOnlyWebAndMailAddressesInTheBrowser) {
  // A null answer stands for success; otherwise it is the error text the page must get. The last
  // two rows fail on the type or absence of url, before its scheme matters.
  const struct {
    const char* args;
    bool opened;
    json answer;
  } cases[] = {
      {R"({"url":"https://example.org/help"})", true, nullptr},
      {R"({"url":"mailto:help@example.org"})", true, nullptr},
      {R"({"url":"file:///etc/passwd"})", false, "only web and mail addresses open in the browser"},
      {R"({"url":"quorlet://app/index.html"})", false,
       "only web and mail addresses open in the browser"},
      {R"({"url":5})", false, "open_url needs a text url"},
      {R"({})", false, "open_url needs a text url"},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so both records are emptied to make the counts below belong to
    // this case alone.
    browser_.opened.clear();
    deliveries_.clear();
    // The args text is spliced in as raw JSON, which lets a row send a number or leave url out.
    bridge_.receive("main", std::string(R"({"id":1,"shell":"open_url","args":)") + c.args + "}");
    EXPECT_EQ(browser_.opened.size(), c.opened ? 1u : 0u) << c.args;
    ASSERT_EQ(deliveries_.size(), 1u) << c.args;
    const auto& message = deliveries_[0].message;
    EXPECT_EQ(c.answer.is_null() ? message["result"] : message["error"], c.answer) << c.args;
  }
}

// The opener's error reaches the page word for word, under the id of its request.
TEST_F(CommandBridgeTest, ReportsABrowserThatCannotStart) {
  browser_.failure = "open browser: xdg-open not found";
  bridge_.receive("main", R"({"id":2,"shell":"open_url","args":{"url":"https://example.org"}})");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].message["error"], "open browser: xdg-open not found");
}

TEST_F(CommandBridgeTest, RefusesAnUnknownShellRequest) {
  bridge_.receive("main", R"({"id":3,"shell":"close_window"})");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].message["error"], "unknown shell request: close_window");
}

// The first message is valid JSON with a readable id but array args, so it gets an error under id
// 8. The second offers no id and is dropped without an answer. Neither reaches the handler.
TEST_F(CommandBridgeTest, AnswersABadMessageOnlyWhenItsIdIsKnown) {
  bridge_.receive("main", R"({"id":8,"cmd":"cmd_x","args":[1]})");
  bridge_.receive("main", "not json");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].message["id"], 8);
  EXPECT_TRUE(deliveries_[0].message.contains("error"));
  EXPECT_TRUE(ran_.empty());
}

}  // namespace
}  // namespace quorlet::app
