/*
 * Checks the table of windows and the pages built into the program against each other. One group
 * of tests fixes the windows' order, names and flags; the other reads the text of the pages and
 * looks for titles, references and scripts. The page tests go through whole tables, so a window or
 * page added later is checked as well.
 */
#include "app/bridge/window_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/pages/pages.h"

namespace quorlet::app {
namespace {

TEST(WindowTable, HasTheFourWindowsWithOnlyTheMainOneVisible) {
  std::vector<std::string> labels;
  for (const auto& window : window_table()) {
    labels.emplace_back(window.label);
    EXPECT_EQ(window.visible, window.label == "main") << window.label;
    EXPECT_EQ(window.in_taskbar, window.label == "main") << window.label;
    EXPECT_EQ(window.always_on_top, window.label != "main") << window.label;
  }
  // Compared as a list, so the order of the table counts as well as its names.
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "overlay", "ask", "note_review"}));
  EXPECT_EQ(find_window("overlay")->page, "overlay.html");
  // Names are matched with their case, and an unknown name gives null.
  EXPECT_EQ(find_window("Overlay"), nullptr);
}

TEST(WindowTable, OverlayNeitherTakesFocusNorHasAFrame) {
  const auto& overlay = *find_window("overlay");
  EXPECT_FALSE(overlay.takes_focus);
  EXPECT_FALSE(overlay.decorated);
  EXPECT_FALSE(overlay.resizable);
  EXPECT_FALSE(overlay.min_size.has_value());
}

// The built pages must match the windows that show them.
TEST(WindowPages, EachWindowPageIsBuiltAndTitledLikeItsWindow) {
  for (const auto& window : window_table()) {
    const auto* page = find_page(window.page);
    ASSERT_NE(page, nullptr) << window.page;
    const std::string html(page->content);
    EXPECT_NE(html.find("<title>" + std::string(window.title) + "</title>"), std::string::npos)
        << window.page;
  }
}

TEST(WindowPages, EveryFileAPageLoadsIsBuiltIn) {
  // Captures the path without its leading slash, the form in which built-in files are named:
  // src="/assets/a.js" gives assets/a.js. References that do not begin with a slash are not looked
  // at.
  static const std::regex k_reference(R"((?:src|href)="/([^"]+)\")");
  std::set<std::string> missing;
  int references = 0;
  for (const auto& file : embedded_pages()) {
    if (!file.name.ends_with(".html")) continue;
    const std::string html(file.content);
    for (std::sregex_iterator it(html.begin(), html.end(), k_reference), end; it != end; ++it) {
      ++references;
      if (find_page((*it)[1].str()) == nullptr) missing.insert((*it)[1].str());
    }
  }
  // Guards the pattern itself: if it matched nothing, no file could be missing and the test would
  // pass without checking anything.
  EXPECT_GT(references, 0);
  // The message is evaluated only on failure, when the set has a first element to name.
  EXPECT_TRUE(missing.empty()) << *missing.begin();
}

TEST(WindowPages, NoPageHasAnInlineScript) {
  // The pages' security policy would refuse to run one.
  static const std::regex k_inline_script(R"(<script(?![^>]*\bsrc=)[^>]*>)");
  // The pattern finds a script tag with no src before its closing bracket: <script type="module">
  // is reported, <script src="/a.js"> is not.
  for (const auto& file : embedded_pages()) {
    if (!file.name.ends_with(".html")) continue;
    const std::string html(file.content);
    EXPECT_FALSE(std::regex_search(html, k_inline_script)) << file.name;
  }
}

}  // namespace
}  // namespace quorlet::app
