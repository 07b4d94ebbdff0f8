#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test (unit, integration, ui) on one build of
# everything with AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

./scripts/build.sh asan
ctest --preset asan
