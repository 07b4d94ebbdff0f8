#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the product need. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang clang-format
  libpcre2-dev libicu-dev nlohmann-json3-dev libspdlog-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  libpocketsphinx-dev pocketsphinx pocketsphinx-en-us espeak-ng sox
  pulseaudio pulseaudio-utils libpulse-dev
  xvfb xauth x11-utils x11-xkb-utils xdotool xclip libx11-dev libxtst-dev libxi-dev libgtk-3-dev
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libxdamage-dev librsvg2-bin
  chromium
  gnome-settings-daemon-common weston xwayland wl-clipboard
  xdg-utils lintian desktop-file-utils appstream systemd
  xdg-desktop-portal xdg-desktop-portal-dev
)
# The pages are built with Node.js and npm; a machine that has them from elsewhere keeps those.
if ! command -v node >/dev/null; then
  packages+=(nodejs)
fi
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

"$(dirname "$0")/apt-install.sh" "${packages[@]}"
