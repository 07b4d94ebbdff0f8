#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the debug build with all labels,
# then the unit tests again under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

./scripts/build.sh debug
ctest --preset debug

./scripts/build.sh asan
ctest --preset asan -L unit
