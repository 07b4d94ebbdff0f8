#!/usr/bin/env bash
# Sets up the machine, builds Quorlet, starts a local quorlet-server (creating its data and a
# local user on the first run), points the program at it through backend.json and starts the
# desktop program signed in against it. On a machine without a display the program runs under
# Xvfb. Ctrl+C or "Quit Quorlet" ends both.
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
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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

# Signs the program in as the local user unless it already has a session, then runs it.
start_quorlet() {
  [ -n "${private_bus:-}" ] && start_private_keyring
  if ! "$cli" invoke cmd_usage_state | grep -q '"isSignedIn": *true'; then
    sed -n 2p "$account" | "$cli" sign-in "$(sed -n 1p "$account")"
  fi
  echo "Quorlet is running in the tray: choose \"Start / stop recording\", speak, choose it"
  echo "again, and the text is pasted into the window that has the focus. Ctrl+C ends it."
  QUORLET_LOG="${QUORLET_LOG:-info}" "$build/src/app/quorlet"
}
export -f start_quorlet start_private_keyring
export build cli account

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  start_quorlet
else
  private_bus=1 dbus-run-session -- bash -c start_quorlet
fi
