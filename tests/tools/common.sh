# Sourced by the command-line tool tests: named comparisons that count failures, a private
# home for the tools' files, and the backend stand-in on a free loopback port.

failures=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# A temporary HOME with its XDG folders and no session bus; removed at exit with the server.
use_private_home() {  # locale
  home="$(mktemp -d)"
  server_pid=""
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
        rm -rf "$home"' EXIT
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" LANG="$1"
  unset DISPLAY LC_ALL QUORLET_LOG
}

# Starts quorlet-server with one user; sets url and key (the anonymous key). A non-empty
# $backend_config becomes its config.json.
start_backend() {  # server email password
  key="$("$1" init --data "$home/backend")"
  if [ -n "${backend_config:-}" ]; then printf '%s' "$backend_config" >"$home/backend/config.json"; fi
  printf '%s\n' "$3" | "$1" add-user "$2" --data "$home/backend" >/dev/null
  mkfifo "$home/announce"
  "$1" serve --data "$home/backend" --listen 127.0.0.1:0 >"$home/announce" 2>/dev/null &
  server_pid=$!
  read -r -t 20 url <"$home/announce"
  check "server started" "yes" "$(case "${url:-}" in http://127.0.0.1:*) echo yes ;; esac)"
}
