#!/usr/bin/env bash
# Runs a Windows test program under Wine on a desktop of its own: a private X server (Wine's
# windows need one), a private PulseAudio server whose default source is a microphone (Wine's
# WASAPI goes through it) and a Wine prefix of its own, copied once from the shared one, so
# that the windows, focus and clipboard of other Wine programs sharing a prefix stay apart.
# Usage: wine_desktop.sh SHARED_PREFIX PRIVATE_PREFIX PROGRAM [ARGUMENTS…]
set -euo pipefail
shared_prefix=$1
private_prefix=$2
shift 2

scratch=$(mktemp -d)
xvfb_pid=
pulse_pid=
cleanup() {
  local status=$?
  set +e
  WINEPREFIX=$private_prefix wineserver -k 2>/dev/null || true
  for pid in $pulse_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it once it is ready.
Xvfb -displayfd 8 -screen 0 1280x800x24 -nolisten tcp 8>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
display_number=$(head -n1 "$scratch/display")
if [ -z "$display_number" ]; then
  echo "wine_desktop.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$display_number

mkdir -m 700 "$scratch/home" "$scratch/run"
socket=$scratch/run/pulse-native
cat >"$scratch/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=speaker format=s16le rate=48000 channels=2
load-module module-remap-source source_name=microphone master=speaker.monitor
set-default-source microphone
PA
# Without a session bus the daemon would start one through the display.
HOME=$scratch/home DBUS_SESSION_BUS_ADDRESS=disabled: pulseaudio --daemonize=no --system=false \
  --exit-idle-time=-1 --disallow-exit --use-pid-file=false -n -F "$scratch/server.pa" \
  --log-target=stderr >/dev/null 2>&1 &
pulse_pid=$!
export PULSE_SERVER=unix:$socket XDG_RUNTIME_DIR=$scratch/run
pulse_ready=
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    pulse_ready=1
    break
  fi
  sleep 0.05
done
if [ -z "$pulse_ready" ]; then
  echo "wine_desktop.sh: PulseAudio did not start" >&2
  exit 1
fi

"$(dirname "$0")/wine_prefix.sh" "$shared_prefix" "$private_prefix" "$@"
