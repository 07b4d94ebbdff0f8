#!/usr/bin/env bash
# Fuzzes normalize_transcript and repair_mojibake for SECONDS each (default 300), then
# re-runs every corpus input and reports the slowest. Needs clang (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
./scripts/build.sh fuzz
for target in fuzz_normalize fuzz_repair_mojibake; do
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp -n samples/*.txt "$corpus/" 2>/dev/null || true
  "build/fuzz/fuzz/$target" "$corpus" -max_len=10240 -max_total_time="$seconds" \
    -timeout=2 -print_final_stats=1 2>&1 | tail -n 12
  echo "slowest corpus inputs of $target (ms):"
  find "$corpus" -type f -print0 | xargs -0 -n 200 "build/fuzz/fuzz/$target" 2>&1 |
    sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' | sort -n | tail -n 3
done
