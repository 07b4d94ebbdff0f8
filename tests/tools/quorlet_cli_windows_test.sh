#!/usr/bin/env bash
# quorlet-cli.exe under Wine on the Win32 platform: the data folder under the roaming
# application data, DPAPI-protected keys, the Run value, backend.json beside the data, the
# first-start language from LANG, LC_ALL or the user's locale, and serve-ui. In a Wine prefix
# of its own.
# Usage: quorlet_cli_windows_test.sh TOOL SHARED_PREFIX PRIVATE_PREFIX
set -u
tool="$1"
shared_prefix="$2"
prefix="$3"
source "$(dirname "$0")/common.sh"

"$(dirname "$0")/../support/wine_prefix.sh" "$shared_prefix" "$prefix" || exit 1
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY LANG LC_ALL QUORLET_LOG
# Wine reads the Unix command line in the Unix character set.
export LC_CTYPE=C.UTF-8
scratch="$(mktemp -d)"
trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT

# The roaming data folder of Wine's user, seen from Linux.
data="$prefix/drive_c/users/$(id -un)/AppData/Roaming/Quorlet"
rm -rf "$data"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg delete "$run_key" /v Quorlet /f >/dev/null 2>&1

cli() {  # arguments…: the tool's output without the carriage returns of Windows lines
  wine "$tool" "$@" 2>"$scratch/err" | tr -d '\r'
  local status=${PIPESTATUS[0]}
  tr -d '\r' <"$scratch/err" >"$scratch/err.txt"
  return "$status"
}
member() {  # the first "name":value of the compact JSON on standard input
  grep -o "\"$1\":\"[^\"]*\"" | head -1
}

# With neither LANG nor LC_ALL in its environment, the user's locale (Wine takes it from the
# Unix locale, which the command interpreter's children keep).
out="$(LC_ALL=fr_FR.UTF-8 wine cmd /c "set LC_ALL=&& set LANG=&& $(winepath -w "$tool") invoke load_settings" 2>/dev/null | tr -d '\r')"
check "first start language from the user's locale" '"inputLanguage":"fr"' "$(member inputLanguage <<<"$out")"
check "data folder under the roaming application data" "yes" \
  "$([ -f "$data/settings.json" ] && echo yes)"
rm -rf "$data"
out="$(env LANG=de_DE.UTF-8 LC_ALL=fr_FR.UTF-8 wine "$tool" invoke load_settings 2>/dev/null | tr -d '\r')"
check "first start language from LANG before the locale" '"inputLanguage":"de"' "$(member inputLanguage <<<"$out")"

expected_names='load_settings save_settings cmd_load_history cmd_delete_history_entry
cmd_clear_history cmd_load_notes cmd_save_note cmd_update_note cmd_delete_note
cmd_load_snippets cmd_save_snippets cmd_get_translation_languages cmd_auth_state cmd_sign_out
cmd_sign_in_password cmd_sign_in_oauth cmd_usage_state cmd_app_version cmd_platform'
check "commands" "$(echo $expected_names | tr ' ' '\n' | sort)" "$(cli commands | sort)"

# The arguments arrive as UTF-8 whatever the code page.
cli invoke cmd_save_note '{"title": "", "body": "Café 你好", "tags": ["home"]}' >/dev/null
check "note saved" "0" "$?"
check "note text" '"plainText":"Café 你好"' "$(cli invoke cmd_load_notes | member plainText)"
check "files in the data folder" "notes.json settings.json" \
  "$(cd "$data" && ls | grep '\.json$' | tr '\n' ' ' | sed 's/ $//')"
# A file named in UTF-8 is found: a damaged recording, not a missing one.
printf 'not a recording' >"$scratch/réunion 李.wav"
cli transcribe "$(winepath -w "$scratch/réunion 李.wav")" >/dev/null
check "non-ASCII file name" "1 0" "$? $(grep -c 'cannot be read' "$scratch/err.txt")"
check "platform" '{"os":"windows","name":"Windows"}' "$(cli invoke cmd_platform)"
out="$(cli invoke cmd_nothing)"
check "unknown command" "1 unknown command cmd_nothing" "$? $(cat "$scratch/err.txt")"

# A provider key is protected with DPAPI at rest and given back in plain.
cli invoke save_settings '{"settings": {"polishConfig": {"groq": {"apiKey": "gsk-cli-9931"}}}}' >/dev/null
check "key saved" "0" "$?"
check "key not in the clear" "1" "$(grep -rc gsk-cli-9931 "$data" >/dev/null; echo $?)"
check "key given back" '"apiKey":"gsk-cli-9931"' "$(cli invoke load_settings | member apiKey)"

# Launch at login: the Run value names the desktop program beside the tool, quoted.
desktop_program="$(winepath -w "$(dirname "$tool")/quorlet.exe")"
cli invoke save_settings '{"settings": {"launchAtLogin": true}}' >/dev/null
check "Run value" "Quorlet    REG_SZ    \"$desktop_program\"" \
  "$(wine reg query "$run_key" /v Quorlet 2>/dev/null | tr -d '\r' | sed -n 's/^ *//p' | grep '^Quorlet')"
cli invoke save_settings '{"settings": {"launchAtLogin": false}}' >/dev/null
check "Run value removed" "" \
  "$(wine reg query "$run_key" /v Quorlet 2>/dev/null | tr -d '\r' | grep Quorlet)"

# backend.json is in the data folder; a change of backend forgets the session.
printf 'k3y-of-test\r\n' | cli backend set https://api.example.org/ >"$scratch/out"
check "backend set" "0" "$?"
check "backend shown" "url: https://api.example.org
from: $(winepath -w "$data")\\backend.json
anonymous key: set" "$(cli backend show)"
check "key never printed" "0" "$(cat "$scratch/out" "$scratch/err.txt" | grep -c k3y-of-test)"
check "backend file" '{"url":"https://api.example.org","anonKey":"k3y-of-test"}' \
  "$(tr -d ' \n\r' <"$data/backend.json")"
out="$(cli backend reset)"
check "backend reset" "0 absent" "$? $([ -e "$data/backend.json" ] && echo present || echo absent)"
cli frobnicate >/dev/null
check "unknown action" "2" "$?"

# serve-ui: the pages out of the executable to a browser on this machine, only with the token
# it prints; Ctrl+C (Wine's form of SIGINT) ends it.
http_status() {  # http://HOST:PORT/PATH → the status of a GET
  local rest=${1#http://}
  local host_port=${rest%%/*}
  exec 3<>"/dev/tcp/${host_port%:*}/${host_port#*:}" || return
  printf 'GET /%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "${rest#*/}" "$host_port" >&3
  head -1 <&3 | cut -d' ' -f2
  exec 3<&-
}
wine "$tool" serve-ui --listen 127.0.0.1:0 >"$scratch/serve" 2>/dev/null &
serve_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/serve" ] && break
  sleep 0.2
done
page="$(head -1 "$scratch/serve" | tr -d '\r')"
check "serve-ui main page" "200" "$(http_status "$page")"
check "serve-ui without the token" "401" "$(http_status "${page%%\?*}")"
kill -INT "$serve_pid"
wait "$serve_pid"
check "serve-ui ends on Ctrl+C" "0" "$?"
out="$(cli serve-ui --install-program setup.exe)"
check "serve-ui: no installer program on Windows" "2" "$?"

exit $((failures > 0))
