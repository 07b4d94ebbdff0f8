#!/usr/bin/env bash
# Sets up the machine, builds Quorlet, starts a local quorlet-server (creating its data and a
# local user on the first run), points the program at it through backend.json and starts the
# desktop program signed in against it. On a machine without a display the program runs under
# Xvfb, and without a sound server it records from the silent microphone of a PulseAudio of its
# own. Ctrl+C or "Quit Quorlet" ends both.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build/release
port="${QUORLET_PORT:-8787}"
backend="http://127.0.0.1:$port"
server_data="${QUORLET_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quorlet-server}"
server="$build/server/quorlet-server"
cli="$build/tools/quorlet-cli/quorlet-cli"

cmake --preset release >/dev/null
cmake --build "$build" -j2 --target quorlet-server quorlet quorlet-cli

# The local user's password stays in a private file; it is never printed.
account="$server_data/local-account"
if [ ! -s "$account" ]; then
  "$server" init --data "$server_data" >/dev/null
  email="${USER:-me}@localhost"
  password="$(head -c 18 /dev/urandom | base64)"
  printf '%s\n' "$password" | "$server" add-user "$email" --data "$server_data" >/dev/null
  (umask 077 && printf '%s\n%s\n' "$email" "$password" >"$account")
  echo "Created the local user $email (password in $account)."
fi

# The program and quorlet-cli use the backend that backend.json names: point both at this
# server. A backend.json that names another backend, or cannot be used, is kept beside it.
config_file="${XDG_CONFIG_HOME:-$HOME/.config}/Quorlet/backend.json"
if [ -e "$config_file" ]; then
  in_use="$("$cli" backend show 2>/dev/null | sed -n 1,2p)"
  if [ "$in_use" != "$(printf 'url: %s\nfrom: %s' "$backend" "$config_file")" ]; then
    cp -p "$config_file" "$config_file.before-run"
    echo "$config_file named another backend; it is kept as $config_file.before-run."
  fi
fi
"$server" key --data "$server_data" | "$cli" backend set "$backend"

pids=()
scratch=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for dir in "${scratch[@]}"; do rm -rf "$dir"; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

announce="$(mktemp)"
"$server" serve --data "$server_data" --listen "127.0.0.1:$port" >"$announce" &
pids+=($!)
for _ in $(seq 100); do [ -s "$announce" ] && break; sleep 0.1; done
if [ ! -s "$announce" ]; then
  echo "quorlet-server did not start (is port $port taken? QUORLET_PORT picks another)." >&2
  exit 1
fi
echo "quorlet-server is serving $(head -n1 "$announce") (data: $server_data)."
rm -f "$announce"

if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  echo "No display found: started Xvfb on $DISPLAY; the windows are drawn there, invisible."
  sleep 1
fi

# Without a sound server the program finds no microphone. The check must not start the
# system's sound server (it would offer no microphone either), so autospawn is off for it.
pulse_dir="$(mktemp -d)"
scratch+=("$pulse_dir")
printf 'autospawn = no\n' >"$pulse_dir/client.conf"
if ! PULSE_CLIENTCONFIG="$pulse_dir/client.conf" pactl info >/dev/null 2>&1; then
  # A null sink's monitor, remapped, is a microphone that hears silence.
  printf '%s\n' \
    "load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    "load-module module-null-sink sink_name=quorlet_run_speaker" \
    "load-module module-remap-source source_name=quorlet_run_microphone master=quorlet_run_speaker.monitor" \
    "set-default-source quorlet_run_microphone" >"$pulse_dir/server.pa"
  HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=false -n -F "$pulse_dir/server.pa" >"$pulse_dir/log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$pulse_dir/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if ! pactl info >/dev/null 2>&1; then
    echo "No sound server answered, and PulseAudio did not start:" >&2
    cat "$pulse_dir/log" >&2
    exit 1
  fi
  echo "No sound server answered: started PulseAudio with a silent virtual microphone; recordings"
  echo "hear nothing until a real microphone is set up."
fi

# A session bus of our own has no unlocked keyring, and an invisible display cannot show the
# keyring's prompt: start a keyring of Quorlet's own, apart from the user's, unlocked.
start_private_keyring() {
  local dir="${XDG_DATA_HOME:-$HOME/.local/share}/quorlet-run"
  mkdir -p "$dir/keyrings" && chmod 700 "$dir"
  [ -s "$dir/keyring-password" ] ||
    (umask 077 && head -c 18 /dev/urandom | base64 >"$dir/keyring-password")
  tr -d '\n' <"$dir/keyring-password" |
    XDG_DATA_HOME="$dir" gnome-keyring-daemon --unlock --components=secrets >/dev/null
}

# A hotkey of the settings as it is pressed ("Ctrl+Shift+Space").
hotkey_name() {  # settings-json member
  local binding name=""
  binding="$(grep -o "\"$2\": *{[^}]*}" <<<"$1")"
  for modifier in ctrl:Ctrl alt:Alt shift:Shift; do
    if grep -q "\"${modifier%%:*}\": *true" <<<"$binding"; then name+="${modifier#*:}+"; fi
  done
  echo "$name$(sed -n 's/.*"key": *"\([^"]*\)".*/\1/p' <<<"$binding")"
}

# Signs the program in as the local user unless it already has a session, then runs it.
start_quorlet() {
  [ -n "${private_bus:-}" ] && start_private_keyring
  if ! "$cli" invoke cmd_usage_state | grep -q '"isSignedIn": *true'; then
    sed -n 2p "$account" | "$cli" sign-in "$(sed -n 1p "$account")"
  fi
  local settings
  settings="$("$cli" invoke load_settings)"
  echo "Quorlet is running. Press $(hotkey_name "$settings" transcribeHotkey) in any window, speak,"
  echo "press it again, and the text is pasted into the window that has the focus. Hold" \
    "$(hotkey_name "$settings" holdHotkey) to talk instead; $(hotkey_name "$settings" askHotkey)" \
    "asks Quorlet; $(hotkey_name "$settings" translateHotkey) records and translates."
  echo "The tray menu, where a tray is shown, does the same. Ctrl+C ends it."
  QUORLET_LOG="${QUORLET_LOG:-info}" "$build/src/app/quorlet"
}
export -f start_quorlet start_private_keyring hotkey_name
export build cli account

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  start_quorlet
else
  private_bus=1 dbus-run-session -- bash -c start_quorlet
fi
