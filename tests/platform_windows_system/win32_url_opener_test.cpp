/*
 * Checks that opening a web address starts the registered browser with that address as one
 * argument, and that other text is refused with no process started. The fixture points the http
 * and https open commands in the registry at the running test program and names a record file in
 * an environment variable. Copies started by the shell leave their command lines in that file,
 * which the tests compare with the addresses they passed in.
 */
#include "platform/windows/win32_url_opener.h"

#include <gtest/gtest.h>

#include <set>

#include "platform_windows_system/support/registry.h"
#include "platform_windows_system/support/stand_in.h"
#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::ScopedEnv;
using testing::ScopedRegistryString;
using testing::TempDir;

// The test program stands in for the browser of both schemes: it records the command line the
// shell starts it with.
class StandInBrowser : public ::testing::Test {
 protected:
  // The shell puts the address in place of %1. The quotes around it keep it one argument, and
  // those around the program path allow for spaces.
  std::wstring command = L"\"" + testing::this_program().wstring() + L"\" \"%1\"";
  ScopedRegistryString http{HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", L"", command};
  ScopedRegistryString https{HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", L"", command};
  TempDir dir;
  std::filesystem::path record = dir.path() / "browser.txt";
  ScopedEnv recording{testing::k_record_variable, record.string()};
};

TEST_F(StandInBrowser, WebAddressesReachTheBrowserAsOneArgument) {
  const std::vector<std::string> urls = {
      "https://auth.example.com/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127."
      "0.0.1%3A49152%2Fcallback&code_challenge=abc-_~&code_challenge_method=s256",
      "HTTP://Example.com:8080/a/(b)/c;d?e=f#g"};
  Win32UrlOpener opener;
  for (const auto& url : urls) {
    auto opened = opener.open_url(url);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
  }
  // The browsers start in their own time, in either order.
  std::set<std::vector<std::wstring>> expected;
  // Widening byte by byte works because both addresses are plain ASCII.
  for (const auto& url : urls) {
    expected.insert({testing::this_program().wstring(), std::wstring(url.begin(), url.end())});
  }
  const auto starts = testing::wait_for_starts(record, urls.size());
  EXPECT_EQ(std::set<std::vector<std::wstring>>(starts.begin(), starts.end()), expected);
}

TEST_F(StandInBrowser, AnythingButAWebAddressIsRefusedBeforeTheShellSeesIt) {
  Win32UrlOpener opener;
  // Among these are web addresses with no host, and percent signs without two hex digits after
  // them, as in %zz and %4.
  for (const std::string url : {
           "",
           "file:///C:/windows/system32/cmd.exe",
           "C:\\windows\\system32\\cmd.exe",
           "cmd.exe",
           "\\\\server\\share\\setup.exe",
           "javascript:alert(1)",
           "mailto:someone@example.com",
           "ms-settings:privacy",
           "https://",
           "https:///path",
           "http:example.com",
           " https://example.com",
           "https://example.com/a b",
           "https://example.com/\"--gpu-launcher=cmd.exe",
           "https://example.com/a\\..\\b",
           "https://example.com/\t",
           "https://example.com/%zz",
           "https://example.com/%4",
           "https://ex\xc3\xa4mple.com/",
       }) {
    auto opened = opener.open_url(url);
    ASSERT_FALSE(opened.ok()) << url;
    EXPECT_EQ(opened.error().text, "only http and https addresses open in the browser");
  }
  // An error result alone would not prove that nothing was started, so the record must be empty
  // too.
  EXPECT_TRUE(testing::recorded_starts(record).empty());
}

}  // namespace
}  // namespace quorlet::platform
