// quorlet-page-types DIRECTORY: writes settings.ts and commands.ts there, the TypeScript
// declarations of the settings and the command table the pages are checked against. A file
// whose text is unchanged is left alone, so the pages are not rebuilt for nothing.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "declarations.h"
#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_foreground.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_package_installer.h"
#include "platform/fake/fake_secret_protector.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_url_opener.h"
#include "program/desktop_core.h"
#include "updates/update_commands.h"
#include "updates/updater.h"

namespace quorlet::page_types {
namespace {

class NoNetwork final : public HttpClientFactory {
 public:
  Result<std::unique_ptr<HttpClient>> make_client() const override {
    return Error{"no network while declaring the commands"};
  }
};

// The command table exactly as the desktop program builds it. No command runs, so the devices
// and stores behind it are stand-ins without a data directory.
std::vector<commands::CommandDeclaration> program_commands() {
  platform::FakeAppDataDir no_data_dir(std::nullopt);
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  stores::Stores stores(no_data_dir, protector, autostart);
  const NoNetwork http;
  const supabase::Backend backend{supabase::built_in_backend_config(), http};
  platform::FakeShell shell;
  platform::FakeUrlOpener browser;
  const program::Devices devices{std::make_shared<platform::FakeAudioHost>(),
                                 std::make_unique<platform::FakeClipboard>(),
                                 std::make_unique<platform::FakeKeyboard>(),
                                 std::make_unique<platform::FakeForeground>(), nullptr};
  program::DesktopCore core(shell, devices, {stores, backend, http, browser, no_data_dir});
  platform::FakePackageInstaller installer;
  updates::Updater updater({}, std::string(updates::running_version()), http, installer, {});
  updates::register_update_commands(core.dispatcher, updater, shell);
  return core.dispatcher.declarations();
}

bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream current(path, std::ios::binary);
    if (current && std::string(std::istreambuf_iterator<char>(current), {}) == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "quorlet-page-types: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

int run(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "quorlet-page-types: cannot make " << directory.string() << ": " << error.message()
              << "\n";
    return 1;
  }
  const bool written =
      write_if_changed(directory / "settings.ts", settings_declarations()) &&
      write_if_changed(directory / "commands.ts",
                       command_declarations(program_commands(), "../shared/command_types"));
  return written ? 0 : 1;
}

}  // namespace
}  // namespace quorlet::page_types

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  if (argc != 2) {
    std::cerr << "usage: quorlet-page-types DIRECTORY\n";
    return 2;
  }
  return quorlet::page_types::run(argv[1]);
}
