#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test (unit, integration, ui) on one build of
# everything with AddressSanitizer + UBSan, after compiling everything in release as well and
# making and checking the Debian packages (from the release build), which an integration test
# installs; then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

./scripts/build.sh asan
# Every target in release too: -O3 and _FORTIFY_SOURCE find warnings the sanitized build does
# not, and the packages and the benchmarks are built this way. Through ccache it costs little
# once the cache is warm; the packages then reuse it.
./scripts/build.sh release
./scripts/package.sh
ctest --preset asan

# The Windows libraries are cross-built once into a cache that later runs reuse.
./scripts/windows-deps.sh
./scripts/build.sh windows
ctest --preset windows
