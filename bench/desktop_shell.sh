#!/usr/bin/env bash
# Measures the desktop program's start-up under a private Xvfb and session bus: from starting
# the process to the tray being set up (wall clock, RUNS runs). Its idle memory:
# quorlet-idle-memory-bench.
# Usage: bench/desktop_shell.sh [path/to/quorlet] [RUNS]   (default build/release/src/app/quorlet, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
quorlet="$(realpath "${1:-build/release/src/app/quorlet}")"
runs="${2:-5}"

scratch="$(mktemp -d)"
mkfifo "$scratch/display"
exec {display_fd}<>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
read -r -u "$display_fd" display_number
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=":$display_number" HOME="$scratch/home" QUORLET_LOG=info
export XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache" XDG_CONFIG_HOME="$HOME/config"
mkdir -p "$HOME"

# Its own network namespace keeps an instance already running on this machine out of the way.
isolate=()
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  isolate=(unshare --net --)
fi

now_ms() { date +%s%3N; }
wait_for() { # pattern file
  for _ in $(seq 600); do grep -q "$1" "$2" && return 0; sleep 0.02; done
  echo "timed out waiting for '$1'" >&2
  return 1
}

startup=()
for run in $(seq "$runs"); do
  log="$scratch/run$run.log"
  start=$(now_ms)
  setsid "${isolate[@]}" dbus-run-session -- "$quorlet" 2>"$log" &
  session=$!
  wait_for "tray set up" "$log"
  startup+=($(($(now_ms) - start)))
  inside=$(sed -n 's/.*tray set up \([0-9]*\) ms after start.*/\1/p' "$log")
  echo "run $run: tray set up after $((${startup[-1]})) ms (in-process from main: $inside ms)"
  kill -- -"$session" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
done
sorted=($(printf '%s\n' "${startup[@]}" | sort -n))
echo "start-up to tray, median of $runs: ${sorted[$((runs / 2))]} ms"
