#!/usr/bin/env bash
# Builds the Debian packages quorlet and quorlet-server from the release build into
# build/packages/ and checks them with lintian (its errors fail the script). Only the
# packaged programs are built, through ccache. `--no-lintian` skips the check.
set -euo pipefail
cd "$(dirname "$0")/.."
lint=1
if [ "${1:-}" = "--no-lintian" ]; then
  lint=0
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release --target quorlet quorlet-cli quorlet-text quorlet-server \
  quorlet_package_files

out="$PWD/build/packages"
rm -rf "$out"
cpack --config build/release/CPackConfig.cmake -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb

if [ "$lint" -eq 1 ]; then
  # As root lintian says it would rather not be; that is all it says about it.
  lintian --fail-on error "$out"/*.deb 2> >(grep -v 'running with root privileges' >&2)
fi
