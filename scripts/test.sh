#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the debug build with all labels (with
# the Debian packages made and checked first), then the unit tests again under AddressSanitizer
# + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

./scripts/build.sh debug
# The Debian packages, from the release build; the integration tests install them.
./scripts/package.sh
ctest --preset debug

./scripts/build.sh asan
ctest --preset asan -L unit
