#!/usr/bin/env bash
# Main window open → first paint of the dashboard in the desktop program's shell, median of 10,
# under a private Xvfb, session bus and home.
# Usage: bench/main_window_paint.sh [path/to/quorlet-paint-bench]
#        (default build/release/bench/quorlet-paint-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$(realpath "${1:-build/release/bench/quorlet-paint-bench}")"

scratch="$(mktemp -d)"
mkfifo "$scratch/display"
exec {display_fd}<>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
read -r -u "$display_fd" display_number
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=":$display_number" HOME="$scratch/home" TMPDIR="$scratch"
export XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache" XDG_CONFIG_HOME="$HOME/config"
mkdir -p "$HOME"
dbus-run-session -- "$bench"
