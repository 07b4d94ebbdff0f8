#include "app/pages/page_response.h"

#include <gtest/gtest.h>

#include "app/bridge/page_policy.h"
#include "app/pages/pages.h"

namespace quorlet::app {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string k_policy = content_security_policy("https://maker.example", "");

TEST(PageResponse, ServesAnEmbeddedPageWithItsTypeAndThePagesHeaders) {
  for (const char* url : {"quorlet://app/overlay.html", "quorlet://app/overlay.html?x=1#top",
                          "QUORLET://APP/overlay.html"}) {
    const auto response = page_response(url, k_policy);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.body, find_page("overlay.html")->content);
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/html"},
                                         {"Content-Security-Policy", k_policy},
                                         {"X-Content-Type-Options", "nosniff"}}));
  }
  // The bare origin is the main window's page.
  EXPECT_EQ(page_response("quorlet://app/", k_policy).body, find_page("index.html")->content);
}

TEST(PageResponse, TypesEachBuiltFileByItsExtension) {
  for (const auto& file : embedded_pages()) {
    const auto response = page_response("quorlet://app/" + std::string(file.name), k_policy);
    ASSERT_EQ(response.status, 200) << file.name;
    EXPECT_EQ(response.headers.front().second, media_type(file.name)) << file.name;
  }
}

TEST(PageResponse, AnswersNotFoundOutsideTheBuiltPages) {
  for (const char* url : {"quorlet://app/missing.html", "quorlet://other/index.html",
                          "https://app/index.html", "quorlet://app/../index.html", ""}) {
    const auto response = page_response(url, k_policy);
    EXPECT_EQ(response.status, 404) << url;
    EXPECT_EQ(response.reason, "Not Found");
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(response.headers.empty());
  }
}

TEST(PageResponse, JoinsItsHeadersIntoOneBlock) {
  EXPECT_EQ(header_block(page_response("quorlet://app/index.html", "default-src 'self'")),
            "Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'\r\n"
            "X-Content-Type-Options: nosniff");
  EXPECT_EQ(header_block(page_response("quorlet://app/nothing", "x")), "");
}

}  // namespace
}  // namespace quorlet::app
