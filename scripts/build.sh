#!/usr/bin/env bash
# Configures and builds one preset (debug, release, asan, fuzz, windows). Default: release.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
# Compilations are cached by paths relative to the build directory, so another checkout of
# the tree (a clean CI clone, a second work tree) hits the same cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
export CCACHE_NOHASHDIR=1
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
