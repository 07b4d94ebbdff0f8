#!/usr/bin/env bash
# Sets up the machine, builds Quorlet and cleans a sample dictation with the text tool.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh release

sample="${1:-samples/dictation.txt}"
echo "Raw dictation ($sample):"
cat "$sample"
echo
echo
echo "Cleaned by Quorlet:"
./build/release/tools/quorlet-text/quorlet-text normalize_transcript < "$sample"
echo
