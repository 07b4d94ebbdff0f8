/*
 * Covers which records a filter lets through and how outside text is made harmless before it
 * enters a record. A filter is a comma-separated list of `target=level` directives, where a bare
 * level is the default for other targets. The filter is shared by the whole process, so the tests
 * that change it set it back to "error" at the end.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "core/log_text.h"

namespace quorlet::log {
namespace {

TEST(LogFilter, MostSpecificDirectiveWins) {
  struct Case {
    const char* filter;
    std::string_view target;
    spdlog::level::level_enum expected;
  };
  // With "quorlet_lib=warn,quorlet_lib::auth=off" the auth target takes the longer match, off, and
  // hotkey falls back to warn. A target nothing matches is off, a directive without a level means
  // trace, and one with an unknown level is dropped while the rest still counts.
  const Case cases[] = {
      {"error", k_polish, spdlog::level::err},
      {"warn", k_lib, spdlog::level::warn},
      {"quorlet_lib::polish=info,error", k_polish, spdlog::level::info},
      {"quorlet_lib::polish=info,error", k_audio, spdlog::level::err},
      {"quorlet_lib=warn,quorlet_lib::auth=off", k_auth, spdlog::level::off},
      {"quorlet_lib=warn,quorlet_lib::auth=off", k_hotkey, spdlog::level::warn},
      // A prefix only matches whole path segments.
      {"quorlet_lib::pol=info", k_polish, spdlog::level::off},
      {"quorlet_lib::audio", k_audio, spdlog::level::trace},
      {"nonsense=loud,info", k_lib, spdlog::level::info},
      {"", k_lib, spdlog::level::off},
  };
  for (const auto& c : cases) {
    set_filter(c.filter);
    EXPECT_EQ(level_for(c.target), c.expected) << c.filter << " / " << c.target;
  }
  set_filter("error");
}

TEST(LogFilter, ExistingLoggersFollowANewFilter) {
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  add_sink(sink);
  set_filter("error");
  warn(k_coordinator, "hidden {}", 1);
  set_filter("quorlet_lib::coordinator=warn");
  warn(k_coordinator, "shown {}", 2);
  // The sink writes into `captured`, so it must go before that stream leaves scope.
  remove_sink(sink);
  set_filter("error");
  EXPECT_EQ(captured.str().find("hidden"), std::string::npos);
  EXPECT_NE(captured.str().find("shown 2"), std::string::npos);
  EXPECT_NE(captured.str().find("quorlet_lib::coordinator"), std::string::npos);
}

TEST(LogEscaped, OutsideTextCannotStartOrFakeARecord) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/auth/v1/token", "/auth/v1/token"},
      {"/a\n[2026-01-01T00:00:00+0000 info quorlet_server] forged",
       "/a\\x0a[2026-01-01T00:00:00+0000 info quorlet_server] forged"},
      {"\r\t\x1b[31m\x7f", "\\x0d\\x09\\x1b[31m\\x7f"},
      {std::string_view("a\0b", 3), "a\\x00b"},
      // An escape sent as text stays text.
      {"\\x0a", "\\\\x0a"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xef\xbf\xbd", "caf\xc3\xa9 \xe4\xb8\xad \xef\xbf\xbd"},
      {"\xc2\x85 \xe2\x80\xa8 \xe2\x80\xa9", "\\u{0085} \\u{2028} \\u{2029}"},
      {"\xff\xc3(", "\\xff\\xc3("},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(escaped(text), expected) << text;
  }
}

}  // namespace
}  // namespace quorlet::log
