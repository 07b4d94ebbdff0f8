/*
 * Finds the installed WebView2 Runtime through the registry, fetches the entry point of the loader
 * DLL, and builds the options object with which an environment is created. The lookup tries the
 * machine's client key first and the user's second, and both go through the same parser. The
 * options are COM objects implemented here: EnvironmentOptions owns references to its scheme
 * registrations. Texts and arrays handed out by the getters come from CoTaskMemAlloc, and the
 * receiver must free them.
 */
#include "app/win32/webview2_runtime.h"

#include <shlobj.h>

#include <string>
#include <vector>

#include "app/bridge/page_policy.h"
#include "app/win32/com_object.h"
#include "app/win32/win32_text.h"

namespace quorlet::app {

namespace {

// Reads in two calls: the first learns the type and the size in bytes, the second fetches the
// text. A value that is missing, or of a type other than REG_SZ, gives nullopt, while an empty
// text gives an empty string.
std::optional<std::wstring> read_text(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // One character more than the stored size leaves room for a terminator. "120.0.2210.91" stored
  // with its zero takes 28 bytes, so the buffer gets 15 characters, and the resize below cuts it
  // back to 13.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The stored text may or may not end with its terminating zero.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// Gives an empty path when the folder can't be found. The buffer is freed on both outcomes, as the
// shell function requires; CoTaskMemFree accepts null.
std::filesystem::path known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// `view` is added to the access rights to pick a registry view; 0 takes the process's default one.
// The key is open only while runtime_from_client_key reads it, so the result must hold copies and
// not refer to the key.
std::optional<WebView2Runtime> runtime_at(HKEY root, REGSAM view,
                                          const std::filesystem::path& default_location) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, k_webview2_client_key, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  auto runtime = runtime_from_client_key(key, default_location);
  ::RegCloseKey(key);
  return runtime;
}

// Adds the terminating zero itself, because a string_view need not end with one. The memory must
// come from CoTaskMemAlloc, since a COM caller frees it with CoTaskMemFree. Null means out of
// memory.
wchar_t* copy_for_caller(std::wstring_view text) {
  auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// A text property of the options: the caller of a getter frees the copy it gets.
HRESULT get_text(const std::wstring& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = copy_for_caller(value);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Null counts as an empty text, since constructing a wstring from a null pointer is undefined.
HRESULT set_text(std::wstring& value, LPCWSTR text) {
  value = text == nullptr ? L"" : text;
  return S_OK;
}

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return get_text(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
    secure_ = secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    // An empty list is reported as count 0 with a null array, so the caller has nothing to free.
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i)
      list[i] = copy_for_caller(origins_[i]);
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override {
    authority_ = has;
    return S_OK;
  }

 private:
  std::wstring name_;
  BOOL secure_ = FALSE;
  BOOL authority_ = FALSE;
  std::vector<std::wstring> origins_;
};

// The second interface, ICoreWebView2EnvironmentOptions4, is the one through which the runtime
// asks for custom schemes; without it the program's scheme would stay unknown to the runtime.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions() {
    auto* scheme = new SchemeRegistration(wide(k_page_scheme));
    scheme->put_TreatAsSecure(TRUE);
    scheme->put_HasAuthorityComponent(TRUE);
    // The new object's first reference passes to schemes_ without an AddRef; the destructor or
    // SetCustomSchemeRegistrations releases it.
    schemes_.push_back(scheme);
  }
  ~EnvironmentOptions() override {
    for (auto* scheme : schemes_)
      scheme->Release();
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return get_text(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return set_text(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return get_text(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return set_text(language_, value);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return get_text(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return set_text(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  // Refuses TRUE because the getter above reports a fixed FALSE; accepting it would make the two
  // disagree.
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    return allow ? E_INVALIDARG : S_OK;
  }

  // The caller gets its own reference to each registration as well as the array, so it must
  // release the former and free the latter. The outputs are written only once the list is
  // complete.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i];
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    // New references are taken before the old ones are dropped. A registration present in both
    // lists could otherwise reach zero and be destroyed between the two loops.
    for (UINT32 i = 0; i < count; ++i)
      registrations[i]->AddRef();
    for (auto* scheme : schemes_)
      scheme->Release();
    schemes_.assign(registrations, registrations + count);
    return S_OK;
  }

 private:
  std::wstring arguments_;
  std::wstring language_;
  // Empty: any installed runtime; one too old for custom schemes fails to create the
  // environment, which the program reports.
  std::wstring target_version_;
  std::vector<ICoreWebView2CustomSchemeRegistration*> schemes_;
};

}  // namespace

// Only the version decides whether a runtime is reported; a missing or empty location falls back
// to the default. The folder isn't checked on disk. Version "120.0.2210.91" with location "D:\Web"
// gives "D:\Web\120.0.2210.91".
std::optional<WebView2Runtime> runtime_from_client_key(
    HKEY key, const std::filesystem::path& default_location) {
  const auto version = read_text(key, L"pv");
  if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
  const auto location = read_text(key, L"location");
  const std::filesystem::path install =
      location && !location->empty() ? std::filesystem::path(*location) : default_location;
  return WebView2Runtime{*version, install / *version};
}

// A machine-wide runtime wins even when the user has one too, and their versions are not compared.
// The default folders differ as well: Program Files (x86) for the machine, the local application
// data for the user.
std::optional<WebView2Runtime> find_webview2_runtime() {
  const auto suffix = std::filesystem::path(L"Microsoft") / L"EdgeWebView" / L"Application";
  if (auto machine = runtime_at(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
                                known_folder(FOLDERID_ProgramFilesX86) / suffix)) {
    return machine;
  }
  return runtime_at(HKEY_CURRENT_USER, 0, known_folder(FOLDERID_LocalAppData) / suffix);
}

Result<CreateCoreWebView2EnvironmentWithOptionsFunction> load_webview2_loader(
    const std::filesystem::path& dll) {
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a fully qualified path. With these flags, the DLL's own
  // dependencies are looked for in its folder and in System32, not in the current directory or
  // PATH.
  HMODULE module = ::LoadLibraryExW(
      dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return Error{"cannot load " + narrow(dll.native()) + " (error " +
                 std::to_string(::GetLastError()) + ")"};
  }
  // The loader stays loaded for the life of the program.
  auto* entry = ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (entry == nullptr) {
    return Error{narrow(dll.native()) + " has no CreateCoreWebView2EnvironmentWithOptions"};
  }
  return reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunction>(
      reinterpret_cast<void*>(entry));
}

ICoreWebView2EnvironmentOptions* make_environment_options() {
  return new EnvironmentOptions();
}

}  // namespace quorlet::app
