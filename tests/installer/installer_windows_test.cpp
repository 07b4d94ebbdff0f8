// The installer run silently, as an update or an administrator runs it, in the test's own Wine
// prefix: what it puts in place and registers, and what its uninstaller takes away again.

#include <windows.h>

#include <gtest/gtest.h>

#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* k_uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorlet";
constexpr const wchar_t* k_run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

fs::path known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  fs::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// The build's Unix path as Wine sees it: its drive Z: is the root of the file system.
std::wstring from_build(const char* unix_path) {
  std::wstring path = L"Z:";
  for (const char* c = unix_path; *c != '\0'; ++c)
    path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

// Runs a program with its arguments and waits for it; its exit code.
std::optional<DWORD> run(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return std::nullopt;
  }
  std::optional<DWORD> code;
  if (::WaitForSingleObject(process.hProcess, 120'000) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    code = exit_code;
  }
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return code;
}

std::optional<std::wstring> read_value(const wchar_t* key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof(value);
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

bool key_exists(const wchar_t* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The uninstaller hands its work to a copy of itself and returns at once: its end is seen by
// its results. Removing the uninstall registration is its last step.
bool uninstalled(const fs::path& folder) {
  for (int i = 0; i < 600; ++i) {
    if (!key_exists(k_uninstall_key) && !fs::exists(folder)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class Installer : public testing::Test {
 protected:
  Installer()
      : installer_(from_build(QUORLET_INSTALLER)),
        shortcut_(known_folder(FOLDERID_Programs) / L"Quorlet.lnk"),
        settings_(known_folder(FOLDERID_RoamingAppData) / L"Quorlet" / L"settings.json") {
    clean();
  }
  ~Installer() override { clean(); }

  // What an earlier, failed run may have left in the prefix.
  void clean() {
    std::error_code ignored;
    for (const auto& folder : {default_folder(), custom_folder()})
      fs::remove_all(folder, ignored);
    fs::remove(shortcut_, ignored);
    fs::remove(settings_, ignored);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, k_uninstall_key);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, k_run_key, L"Quorlet");
  }

  static fs::path default_folder() {
    return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Quorlet";
  }
  // A folder with spaces in its path.
  static fs::path custom_folder() {
    return known_folder(FOLDERID_LocalAppData) / L"Quorlet test" / L"Program files";
  }

  fs::path installer_;
  fs::path shortcut_;
  fs::path settings_;
};

TEST_F(Installer, InstallsForTheUserAndUninstallsWithoutATrace) {
  ASSERT_TRUE(fs::exists(installer_)) << installer_;
  ASSERT_EQ(run(installer_, L"/S"), std::optional<DWORD>(0));

  const fs::path folder = default_folder();
  EXPECT_TRUE(fs::is_regular_file(folder / L"quorlet.exe"));
  EXPECT_TRUE(fs::is_regular_file(folder / L"uninstall.exe"));
  EXPECT_TRUE(fs::is_regular_file(shortcut_)) << shortcut_;
  EXPECT_EQ(read_value(k_uninstall_key, L"DisplayName"), L"Quorlet");
  EXPECT_EQ(read_value(k_uninstall_key, L"DisplayVersion"), L"1.0.0");
  EXPECT_EQ(read_value(k_uninstall_key, L"InstallLocation"), folder.wstring());
  const std::wstring uninstaller = L"\"" + (folder / L"uninstall.exe").wstring() + L"\"";
  EXPECT_EQ(read_value(k_uninstall_key, L"UninstallString"), uninstaller);
  EXPECT_EQ(read_value(k_uninstall_key, L"QuietUninstallString"), uninstaller + L" /S");
  // Launch at login was not asked for.
  EXPECT_EQ(read_value(k_run_key, L"Quorlet"), std::nullopt);
  EXPECT_FALSE(fs::exists(settings_));

  ASSERT_EQ(run(folder / L"uninstall.exe", L"/S"), std::optional<DWORD>(0));
  ASSERT_TRUE(uninstalled(folder)) << folder;
  EXPECT_FALSE(fs::exists(shortcut_));
}

TEST_F(Installer, LaunchAtLoginWritesTheProgramsOwnRunValueAndKeepsItPastTheFirstStart) {
  const fs::path folder = custom_folder();
  ASSERT_EQ(run(installer_, L"/S /LAUNCHATLOGIN /D=" + folder.wstring()), std::optional<DWORD>(0));
  EXPECT_TRUE(fs::is_regular_file(folder / L"quorlet.exe"));
  // As the program writes it: the full path in double quotes, nothing else.
  EXPECT_EQ(read_value(k_run_key, L"Quorlet"), L"\"" + (folder / L"quorlet.exe").wstring() + L"\"");
  EXPECT_EQ(read_file(settings_), "{\n  \"launchAtLogin\": true\n}");

  ASSERT_EQ(run(folder / L"uninstall.exe", L"/S"), std::optional<DWORD>(0));
  ASSERT_TRUE(uninstalled(folder)) << folder;
  EXPECT_EQ(read_value(k_run_key, L"Quorlet"), std::nullopt);
  // The user's data stays.
  EXPECT_TRUE(fs::exists(settings_));
}

TEST_F(Installer, KeepsASettingsFileThatIsThere) {
  fs::create_directories(settings_.parent_path());
  std::ofstream(settings_, std::ios::binary) << "{\n  \"launchAtLogin\": false\n}";
  ASSERT_EQ(run(installer_, L"/S /LAUNCHATLOGIN"), std::optional<DWORD>(0));
  EXPECT_EQ(read_file(settings_), "{\n  \"launchAtLogin\": false\n}");
  ASSERT_EQ(run(default_folder() / L"uninstall.exe", L"/S"), std::optional<DWORD>(0));
  EXPECT_TRUE(uninstalled(default_folder()));
}

}  // namespace
