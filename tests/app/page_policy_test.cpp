#include "app/bridge/page_policy.h"

#include <gtest/gtest.h>

namespace quorlet::app {
namespace {

struct UrlCase {
  const char* url;
  UrlAction action;
};

class DecideUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(DecideUrl, SortsEveryUrlIntoLoadBrowserOrBlock) {
  EXPECT_EQ(decide_url(GetParam().url), GetParam().action) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, DecideUrl,
    testing::Values(UrlCase{"quorlet://app/index.html", UrlAction::load},
                    UrlCase{"quorlet://app/", UrlAction::load},
                    UrlCase{"QUORLET://APP/overlay.html?x=1#top", UrlAction::load},
                    // Another host on the program's scheme is not one of its pages.
                    UrlCase{"quorlet://evil/index.html", UrlAction::block},
                    UrlCase{"quorlet:index.html", UrlAction::block},
                    UrlCase{"https://example.org/help", UrlAction::open_in_browser},
                    UrlCase{"HTTP://Example.org", UrlAction::open_in_browser},
                    UrlCase{"mailto:someone@example.org", UrlAction::open_in_browser},
                    UrlCase{"https:example.org", UrlAction::block},
                    UrlCase{"https://", UrlAction::block},
                    UrlCase{"file:///etc/passwd", UrlAction::block},
                    UrlCase{"javascript:alert(1)", UrlAction::block},
                    UrlCase{"data:text/html,<p>x</p>", UrlAction::block},
                    UrlCase{"about:blank", UrlAction::block},
                    UrlCase{"ftp://example.org/file", UrlAction::block},
                    UrlCase{"/relative/path", UrlAction::block}, UrlCase{"", UrlAction::block}));

TEST(DecideNavigation, KeepsPagesInTheirWindowsAndSendsOnlyClickedLinksToTheBrowser) {
  const struct {
    const char* url;
    bool new_window;
    bool by_user;
    Navigation navigation;
  } cases[] = {
      {"quorlet://app/index.html", false, false, {.proceed = true}},
      {"quorlet://app/index.html", false, true, {.proceed = true}},
      // No page of the program opens another window, not even one of the program's pages.
      {"quorlet://app/ask.html", true, true, {}},
      {"https://example.org/help", false, true, {.open_in_browser = true}},
      {"https://example.org/help", true, true, {.open_in_browser = true}},
      {"mailto:someone@example.org", false, true, {.open_in_browser = true}},
      // A script alone opens nothing.
      {"https://example.org/help", false, false, {}},
      {"https://example.org/help", true, false, {}},
      {"file:///etc/passwd", false, true, {}},
      {"javascript:alert(1)", true, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.url, c.new_window, c.by_user), c.navigation)
        << c.url << " new window " << c.new_window << " by user " << c.by_user;
  }
}

TEST(PagePath, NamesTheServedFileWithoutQueryOrFragment) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"quorlet://app/overlay.html", "overlay.html"},
      {"quorlet://app/assets/overlay-1a2b.js?v=2#x", "assets/overlay-1a2b.js"},
      {"quorlet://app", "index.html"},
      {"quorlet://app/", "index.html"},
      {"quorlet://app//note.html", "note.html"},
      {"quorlet://other/overlay.html", std::nullopt},
      {"https://app/overlay.html", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_path(c.url), c.path) << c.url;
}

TEST(MediaType, FollowsTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},
      {"assets/overlay-1a2b.js", "text/javascript"},
      {"assets/overlay-1a2b.CSS", "text/css"},
      {"quorlet.svg", "image/svg+xml"},
      {"assets.dir/blob", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media_type(c.path), c.type) << c.path;
}

TEST(WebOrigin, KeepsSchemeHostAndPortOnly) {
  const struct {
    const char* url;
    std::optional<std::string> origin;
  } cases[] = {
      {"https://Backend.Example.org/functions/v1", "https://backend.example.org"},
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321"},
      {"https://user:secret@example.org/x", "https://example.org"},
      {"https://example.org?q=1", "https://example.org"},
      {"https://exa mple.org", std::nullopt},
      {"https://example.org; script-src *", std::nullopt},
      {"quorlet://app", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(web_origin(c.url), c.origin) << c.url;
}

TEST(ContentSecurityPolicy, AllowsTheProgramAndTheTwoOriginsOnly) {
  EXPECT_EQ(content_security_policy("https://quorlet.app/", "https://api.example.org/v1"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; "
            "connect-src 'self' https://quorlet.app https://api.example.org");
}

TEST(ContentSecurityPolicy, LeavesOutAnOriginThatIsNoWebAddress) {
  // A misconfigured origin must not widen the policy or inject a directive.
  EXPECT_EQ(content_security_policy("https://quorlet.app", "* 'unsafe-eval'"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; connect-src 'self' https://quorlet.app");
}

}  // namespace
}  // namespace quorlet::app
