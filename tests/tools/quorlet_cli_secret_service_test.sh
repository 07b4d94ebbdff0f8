#!/usr/bin/env bash
# quorlet-cli with a session bus of its own: a Secret Service that fails to start, one that was
# in use and is gone for a while, and a bus without any. A provider key must never be lost.
set -u
tool="$1"
source "$(dirname "$0")/common.sh"

use_private_home en_US.UTF-8
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$home/services"
keyring_pid=""
bus_pid=""
trap '[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
      [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
      wait 2>/dev/null; rm -rf "$home"' EXIT

cat >"$home/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$home/run</listen>
  <servicedir>$home/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
# The Secret Service can be started on demand, and its start always fails.
cat >"$home/services/secrets.service" <<EOF
[D-BUS Service]
Name=org.freedesktop.secrets
Exec=/bin/false
EOF
mkfifo "$home/bus-address"
dbus-daemon --config-file="$home/bus.conf" --nofork --print-address=1 >"$home/bus-address" \
  2>/dev/null &
bus_pid=$!
read -r -t 10 DBUS_SESSION_BUS_ADDRESS <"$home/bus-address"
export DBUS_SESSION_BUS_ADDRESS
check "bus started" "yes" "$(case "$DBUS_SESSION_BUS_ADDRESS" in unix:*) echo yes ;; esac)"

secret_service_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
start_keyring() {
  printf 'keyring-password' |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring_pid=$!
  for _ in $(seq 100); do secret_service_owned && return; sleep 0.1; done
}
stop_keyring() {
  kill "$keyring_pid" && wait "$keyring_pid" 2>/dev/null
  keyring_pid=""
  while secret_service_owned; do sleep 0.1; done
}
key_file="$home/config/Quorlet/master.key"
place_file="$home/config/Quorlet/master-key-place"
settings_file="$home/data/Quorlet/settings.json"
save_key() {  # key
  "$tool" invoke save_settings "{\"settings\": {\"polishConfig\": {\"groq\": {\"apiKey\": \"$1\"}}}}"
}
stored_key() {
  "$tool" invoke load_settings | grep -o '"apiKey":"[^"]*"'
}

# A Secret Service that fails: an error, and nothing chosen or written in its place.
out="$(save_key gsk-first 2>&1 >/dev/null)"
check "failing service: save fails" "1 yes" "$? $(grep -q 'Secret Service failed' <<<"$out" && echo yes)"
check "failing service: no key file, no choice" "no no" \
  "$([ -e "$key_file" ] && echo yes || echo no) $([ -e "$place_file" ] && echo yes || echo no)"

# The Secret Service in use, then gone for a while (the keyring daemon crashed).
start_keyring
check "keyring owns its name" "0" "$(secret_service_owned; echo $?)"
save_key gsk-kept >/dev/null
check "service chosen" "secret-service" "$(cat "$place_file" 2>/dev/null)"
stop_keyring
check "key reads as empty while the service is gone" '"apiKey":""' "$(stored_key)"
loaded="$("$tool" invoke load_settings | sed 's/"autoPaste":true/"autoPaste":false/')"
"$tool" invoke save_settings "{\"settings\": $loaded}" >/dev/null 2>&1
check "another change saves meanwhile" "0" "$?"
save_key gsk-new >/dev/null 2>&1
check "a new key cannot be saved meanwhile" "1" "$?"
check "still no key file" "no" "$([ -e "$key_file" ] && echo yes || echo no)"
start_keyring
check "the key is back with the service" '"apiKey":"gsk-kept"' "$(stored_key)"
check "and the other change kept" '"autoPaste": false,' "$(grep -o '"autoPaste": false,' "$settings_file")"
stop_keyring

# A bus on which nothing provides the service: the key file, remembered.
rm "$home/services/secrets.service" "$place_file"
dbus-send --session --dest=org.freedesktop.DBus --type=method_call /org/freedesktop/DBus \
  org.freedesktop.DBus.ReloadConfig
export XDG_CONFIG_HOME="$home/config-2" XDG_DATA_HOME="$home/data-2"
save_key gsk-file >/dev/null
check "no service: key file chosen" "file 600" \
  "$(cat "$home/config-2/Quorlet/master-key-place") $(stat -c %a "$home/config-2/Quorlet/master.key")"
check "no service: key given back" '"apiKey":"gsk-file"' "$(stored_key)"

exit $((failures > 0))
