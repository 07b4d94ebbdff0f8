/*
 * Checks how the WebView2 Runtime is found in the registry, how its loader is loaded, and which
 * options the program hands to it. The registry tests write values through TestKey, which makes a
 * fresh key and deletes it when it goes out of scope, and then compare the runtime read back with
 * the expected version and folder. The loader tests provoke two different failures and check their
 * texts. The options test acts as a COM client and takes care of each reference and text it
 * receives.
 */
#include "app/win32/webview2_runtime.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

#include <string>
#include <vector>

namespace quorlet::app {
namespace {

using Microsoft::WRL::ComPtr;

// A registry key of the test's own under HKEY_CURRENT_USER, removed again at the end. The
// tests run in a Wine prefix of their own.
class TestKey {
 public:
  // Deletes the key first, so values left by a run that stopped early cannot reach this one. Only
  // the pointer to the path is kept, so the text must outlive the object.
  explicit TestKey(const wchar_t* path) : path_(path) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_);
    // EXPECT is used because the ASSERT macros return from the function on failure, which a
    // constructor does not allow.
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~TestKey() {
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_);
  }
  // The size is in bytes and counts the terminating null, as REG_SZ data should: "120.0.2210.91"
  // has 13 characters, so (13 + 1) * 2 = 28 bytes are stored. A failed ASSERT here leaves only
  // this helper; the test itself goes on.
  void set(const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void set_number(const wchar_t* name, DWORD value) {
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof(value)),
              ERROR_SUCCESS);
  }
  // The handle stays owned by this object and is closed by its destructor, so callers must not
  // close it.
  HKEY key() const { return key_; }

 private:
  const wchar_t* path_;
  HKEY key_ = nullptr;
};

TEST(WebView2Runtime, ReadsTheVersionAndFolderOfAClientKey) {
  const std::filesystem::path fallback = L"C:\\Fallback\\Application";
  const struct {
    std::vector<std::pair<const wchar_t*, std::wstring>> values;
    std::optional<WebView2Runtime> runtime;
  } cases[] = {
      {{{L"pv", L"120.0.2210.91"}, {L"location", L"C:\\Edge\\Application"}},
       WebView2Runtime{L"120.0.2210.91", L"C:\\Edge\\Application\\120.0.2210.91"}},
      {{{L"pv", L"120.0.2210.91"}},
       WebView2Runtime{L"120.0.2210.91", L"C:\\Fallback\\Application\\120.0.2210.91"}},
      {{{L"pv", L"120.0.2210.91"}, {L"location", L""}},
       WebView2Runtime{L"120.0.2210.91", L"C:\\Fallback\\Application\\120.0.2210.91"}},
      // What an uninstalled runtime leaves behind.
      {{{L"pv", L"0.0.0.0"}, {L"location", L"C:\\Edge\\Application"}}, std::nullopt},
      {{{L"pv", L""}}, std::nullopt},
      {{{L"location", L"C:\\Edge\\Application"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a location written by one case is gone before the next, which
    // may rely on having none.
    TestKey key(L"Software\\QuorletTest\\Client");
    for (const auto& [name, value] : c.values)
      key.set(name, value);
    // The case's first value is added to the failure message, since the loop gives the cases no
    // names.
    EXPECT_EQ(runtime_from_client_key(key.key(), fallback), c.runtime)
        << (c.values.empty() ? ""
                             : std::string(c.values[0].second.begin(), c.values[0].second.end()));
  }
}

// Stores pv as a REG_DWORD. The number 120 must not be taken for a version, nor its bytes read as
// characters.
TEST(WebView2Runtime, IgnoresAVersionThatIsNotText) {
  TestKey key(L"Software\\QuorletTest\\Client");
  key.set_number(L"pv", 120);
  EXPECT_EQ(runtime_from_client_key(key.key(), L"C:\\x"), std::nullopt);
}

TEST(WebView2Runtime, IsFoundThroughTheUsersClientKey) {
  // Wine has no WebView2 Runtime of its own; a test that stopped half-way may have left one.
  ::RegDeleteTreeW(HKEY_CURRENT_USER, k_webview2_client_key);
  // Without this starting point, the result after the block could not show that the key alone made
  // the difference.
  ASSERT_EQ(find_webview2_runtime(), std::nullopt);
  {
    TestKey key(k_webview2_client_key);
    key.set(L"pv", L"121.0.2277.83");
    key.set(L"location", L"C:\\Users\\me\\AppData\\Local\\Microsoft\\EdgeWebView\\Application");
    EXPECT_EQ(find_webview2_runtime(),
              (WebView2Runtime{L"121.0.2277.83",
                               L"C:\\Users\\me\\AppData\\Local\\Microsoft\\EdgeWebView\\Application"
                               L"\\121.0.2277.83"}));
  }
  // The key is gone once the block ends, so this also shows that the earlier find is not
  // remembered.
  EXPECT_EQ(find_webview2_runtime(), std::nullopt);
}

// Covers two separate failures: a file that cannot be loaded, and a library that loads but lacks
// the needed function. Each text must name its own cause.
TEST(WebView2Loader, NamesWhatIsWrongWithTheLoader) {
  const auto missing = load_webview2_loader(L"C:\\nowhere\\WebView2Loader.dll");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(
      missing.error().text.starts_with("cannot load C:\\nowhere\\WebView2Loader.dll (error "))
      << missing.error().text;

  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  // A library that Windows itself provides, so it can be loaded, but it does not export the
  // function that the loader is asked for.
  const std::filesystem::path other = std::filesystem::path(system) / L"version.dll";
  const auto wrong = load_webview2_loader(other);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().text.ends_with(" has no CreateCoreWebView2EnvironmentWithOptions"))
      << wrong.error().text;
}

// Takes over a text that a COM getter allocated: copies it, frees the original and returns the
// copy. A null text becomes an empty string.
std::wstring take(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"" : text;
  ::CoTaskMemFree(text);
  return copy;
}

TEST(WebView2Options, RegisterTheProgramsSchemeAsSecureWithAnAuthority) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  // Attach takes over the reference that comes with the new object. Plain assignment would add a
  // second one, and the object would never be freed.
  options.Attach(make_environment_options());
  ComPtr<ICoreWebView2EnvironmentOptions4> schemes;
  ASSERT_EQ(options.As(&schemes), S_OK);
  // COM identifies an object by its IUnknown pointer, so asking for IUnknown through either
  // interface must give the same address.
  ComPtr<IUnknown> same_from_both;
  ComPtr<IUnknown> from_options;
  ASSERT_EQ(schemes.As(&same_from_both), S_OK);
  ASSERT_EQ(options.As(&from_options), S_OK);
  EXPECT_EQ(same_from_both.Get(), from_options.Get());

  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
  // Takes over the reference that came in the array. The array is a separate allocation and is
  // freed by itself.
  scheme.Attach(list[0]);
  ::CoTaskMemFree(list);

  LPWSTR name = nullptr;
  ASSERT_EQ(scheme->get_SchemeName(&name), S_OK);
  EXPECT_EQ(take(name), L"quorlet");
  BOOL secure = FALSE;
  BOOL authority = FALSE;
  ASSERT_EQ(scheme->get_TreatAsSecure(&secure), S_OK);
  ASSERT_EQ(scheme->get_HasAuthorityComponent(&authority), S_OK);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  // Starts at 7 so that the check for 0 passes only if the call really writes the count.
  UINT32 origins = 7;
  LPWSTR* origin_list = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origins, &origin_list), S_OK);
  EXPECT_EQ(origins, 0u);

  // The text properties round-trip as copies the caller frees.
  ASSERT_EQ(options->put_Language(L"fr-FR"), S_OK);
  LPWSTR language = nullptr;
  ASSERT_EQ(options->get_Language(&language), S_OK);
  EXPECT_EQ(take(language), L"fr-FR");
  LPWSTR arguments = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&arguments), S_OK);
  // A property that was never set reads as empty text. Because take maps null to empty, either
  // answer from the getter passes.
  EXPECT_EQ(take(arguments), L"");
  ComPtr<IUnknown> nothing;
  // An interface the object does not implement must be refused with exactly this code, since
  // callers probe for optional interfaces this way.
  EXPECT_EQ(options->QueryInterface(__uuidof(ICoreWebView2Settings), &nothing), E_NOINTERFACE);
}

}  // namespace
}  // namespace quorlet::app
