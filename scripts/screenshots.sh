#!/usr/bin/env bash
# Renders each page of the main window and the Ask and note windows to PNG with Debian's
# chromium against `quorlet-cli serve-ui`: scripts/screenshots.sh [OUT_DIR] (default
# build/screenshots). Uses the debug build; run ./scripts/build.sh debug first.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
cli="${QUORLET_CLI:-build/debug/tools/quorlet-cli/quorlet-cli}"
if [ ! -x "$cli" ]; then
  echo "no $cli: build it first (./scripts/build.sh debug)" >&2
  exit 1
fi
QUORLET_CLI="$(realpath "$cli")" node ui/scripts/screenshots.mjs "$out"
