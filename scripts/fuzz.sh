#!/usr/bin/env bash
# Fuzzes normalize_transcript and repair_mojibake for SECONDS each (default 300) with
# AddressSanitizer and UBSan, then replays every corpus input and reports the slowest
# (sanitized times: an upper bound of the release build's). Needs clang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_normalize fuzz_repair_mojibake
for target in fuzz_normalize fuzz_repair_mojibake; do
  binary="build/fuzz/fuzz/$target"
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp -n samples/*.txt "$corpus/" 2>/dev/null || true
  "$binary" "$corpus" -max_len=10240 -max_total_time="$seconds" -timeout=2 \
    -print_final_stats=1 2>&1 | tail -n 8
  # The first input of a run pays for compiling the rules; a warm-up input absorbs it.
  echo "slowest corpus inputs of $target (ms):"
  find "$corpus" -type f -print0 | xargs -0 -n 200 "$binary" samples/dictation.txt 2>&1 |
    sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' | grep -v ' samples/' | sort -n |
    tail -n 3
done
