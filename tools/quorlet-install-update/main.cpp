// quorlet-install-update PACKAGE SIGNED_MANIFEST: installs an update the program downloaded and
// checked, as root (the program starts it through pkexec), after checking a copy of the package
// that only root can change against the signed manifest and this build's own update keys.

#include <iostream>
#include <string_view>

#include "platform/linux/linux_package_installer.h"
#include "updates/staged_install.h"
#include "updates/updater.h"

int main(int argc, char** argv) {
  using namespace quorlet;
  if (argc != 3) {
    std::cerr << "usage: quorlet-install-update PACKAGE SIGNED_MANIFEST\n";
    return 2;
  }
  const updates::StagedInstall setup{
      updates::built_in_update_config().public_keys, std::string(updates::running_version()),
      "/var/cache/quorlet-updates", [](const std::filesystem::path& copy) {
        return platform::run_package_command({"/usr/bin/apt-get", "install", "-y", copy.string()});
      }};
  auto installed = updates::install_staged(setup, argv[1], argv[2]);
  if (!installed) {
    // The program shows the last line written here after its own "Update install failed: ".
    std::string_view text = installed.error().text;
    constexpr std::string_view k_prefix = "Update install failed: ";
    if (text.starts_with(k_prefix)) text.remove_prefix(k_prefix.size());
    std::cerr << text << '\n';
    return 1;
  }
  return 0;
}
