#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/win32/webview2.h"
#include "core/error.h"

namespace quorlet::app {

// An installed Evergreen WebView2 Runtime.
struct WebView2Runtime {
  std::wstring version;          // "pv": "120.0.2210.91"
  std::filesystem::path folder;  // the version's folder, which holds msedgewebview2.exe
  bool operator==(const WebView2Runtime&) const = default;
};

// The runtime's client key under EdgeUpdate, as Microsoft documents for finding the runtime.
inline constexpr const wchar_t* k_webview2_client_key =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The runtime a client key describes: its "pv" names the version (missing, empty or "0.0.0.0":
// none installed) and its "location" the install folder, without which `default_location` is
// taken; the version's folder is inside the install folder.
std::optional<WebView2Runtime> runtime_from_client_key(
    HKEY key, const std::filesystem::path& default_location);

// The runtime installed for the machine (the 32-bit registry view, where the per-machine
// installer writes on 64-bit Windows) or else for the user.
std::optional<WebView2Runtime> find_webview2_runtime();

// The loader's entry point from a WebView2Loader.dll, loaded by its full path (never through
// the DLL search path). Errors: "cannot load PATH (error N)", "PATH has no
// CreateCoreWebView2EnvironmentWithOptions".
Result<CreateCoreWebView2EnvironmentWithOptionsFunction> load_webview2_loader(
    const std::filesystem::path& dll);

// The environment options the shell hands the runtime: the program's scheme "quorlet" is
// registered as a secure scheme with an authority ("quorlet://app/…"), so its pages have an
// origin of their own and may call each other and the program's scheme, and nothing else may.
// Returns a new reference.
ICoreWebView2EnvironmentOptions* make_environment_options();

}  // namespace quorlet::app
