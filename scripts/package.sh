#!/usr/bin/env bash
# Builds the Debian packages quorlet and quorlet-server from the release build into
# build/packages/, building only the packaged programs (through ccache), then checks the
# desktop entry, the AppStream data and both packages (lintian; errors fail the script).
# `--no-checks` leaves the checks out.
set -euo pipefail
cd "$(dirname "$0")/.."
checks=1
if [ "${1:-}" = "--no-checks" ]; then
  checks=0
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release --target quorlet quorlet-cli quorlet-text quorlet-server \
  quorlet-install-update \
  quorlet_package_files

out="$PWD/build/packages"
rm -rf "$out"
cpack --config build/release/CPackConfig.cmake -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb

if [ "$checks" -eq 1 ]; then
  desktop-file-validate packaging/quorlet.desktop
  appstreamcli validate --no-net packaging/app.quorlet.Quorlet.metainfo.xml
  # As root lintian says it would rather not be; that is all it says about it.
  lintian --fail-on error "$out"/*.deb 2> >(grep -v 'running with root privileges' >&2)
fi
