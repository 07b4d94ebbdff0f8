// Stands in for WebView2's loader (WebView2Loader.dll) in the program's tests, where no
// WebView2 Runtime exists: it writes what the program asked for into the file named by
// QUORLET_LOADER_RECORD and then, from the program's message loop as the real loader does,
// answers that the environment could not be made (ERROR_FILE_NOT_FOUND).

#include <cstdio>
#include <string>

#include "app/win32/webview2.h"

namespace {

// Holds at most one handler, together with a reference of its own, from the request until the
// timer fires.
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* g_pending = nullptr;

// Runs when the program's message loop dispatches the timer message. A timer set this way repeats
// every 10 ms until it is killed, so it is killed before anything else happens.
void CALLBACK answer(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  // The slot is emptied before the call, so a handler that asks for another environment from
  // inside Invoke can fill it again without this function clearing the new entry.
  auto* handler = g_pending;
  g_pending = nullptr;
  if (handler == nullptr) return;
  handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
  handler->Release();
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  // The length -1 makes the count include the terminating null: "abc" gives 4, so the string is
  // made 3 long and the second call's null lands on the string's own terminator. A failed
  // conversion gives 0 and so an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

// Writes each scheme as its name, its flags and a semicolon, for example "quorlet secure
// authority;". Options without the scheme interface give "no schemes", while an empty list gives
// an empty text.
std::string describe_schemes(ICoreWebView2EnvironmentOptions* options) {
  ICoreWebView2EnvironmentOptions4* with_schemes = nullptr;
  if (options == nullptr ||
      FAILED(options->QueryInterface(__uuidof(ICoreWebView2EnvironmentOptions4),
                                     reinterpret_cast<void**>(&with_schemes)))) {
    return "no schemes";
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  std::string text;
  if (SUCCEEDED(with_schemes->GetCustomSchemeRegistrations(&count, &list))) {
    for (UINT32 i = 0; i < count; ++i) {
      LPWSTR name = nullptr;
      BOOL secure = FALSE;
      BOOL authority = FALSE;
      list[i]->get_SchemeName(&name);
      list[i]->get_TreatAsSecure(&secure);
      list[i]->get_HasAuthorityComponent(&authority);
      text += utf8(name) + (secure ? " secure" : "") + (authority ? " authority" : "") + ";";
      ::CoTaskMemFree(name);
      // The caller owns a reference to each registration as well as the array that holds them, so
      // both are given back.
      list[i]->Release();
    }
    ::CoTaskMemFree(list);
  }
  with_schemes->Release();
  return text;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  wchar_t record[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"QUORLET_LOADER_RECORD", record, MAX_PATH) > 0) {
    if (FILE* file = ::_wfopen(record, L"wb")) {
      const std::string text = "browser " + utf8(browser_folder) + "\nprofile " +
                               utf8(user_data_folder) + "\nschemes " + describe_schemes(options) +
                               "\n";
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  // The record is written before this check, so a call without a handler still leaves one.
  if (handler == nullptr) return E_POINTER;
  // Keeps the handler alive until the timer answers; the matching Release is in answer.
  handler->AddRef();
  g_pending = handler;
  ::SetTimer(nullptr, 0, 10, &answer);
  return S_OK;
}
