#!/usr/bin/env bash
# The command-line runner of page commands: every command answers, errors and exit statuses,
# and the real Linux platform (data directory, key file without a Secret Service, autostart).
set -u
tool="$1"
desktop_program="$2"
source "$(dirname "$0")/common.sh"

use_private_home de_DE.UTF-8

expected_names='load_settings save_settings cmd_load_history cmd_delete_history_entry
cmd_clear_history cmd_load_notes cmd_save_note cmd_update_note cmd_delete_note
cmd_load_snippets cmd_save_snippets cmd_get_translation_languages cmd_auth_state cmd_sign_out
cmd_sign_in_password cmd_sign_in_oauth cmd_usage_state cmd_app_version cmd_platform'
check "commands" "$(echo $expected_names | tr ' ' '\n' | sort)" "$("$tool" commands | sort)"

member() {  # the first "name":value of the compact JSON on standard input
  grep -o "\"$1\":\"[^\"]*\"" | head -1
}

check "first start language from LANG" '"inputLanguage":"de"' \
  "$("$tool" invoke load_settings | member inputLanguage)"

declare -A arguments=(
  [save_settings]='{"settings": {"autoPaste": false}}'
  [cmd_delete_history_entry]='{"id": "none"}'
  [cmd_save_note]='{"title": "", "body": "Buy milk and eggs", "tags": ["home"]}'
  [cmd_update_note]='{"id": "welcome-to-quorlet-notes", "title": "Hi", "body": "b", "tags": []}'
  [cmd_delete_note]='{"id": "none"}'
  [cmd_save_snippets]='{"snippets": [{"trigger": "sig", "content": "Best, Ada"}]}'
)
for name in $("$tool" commands); do
  # Signing in needs a backend: checked below and in quorlet_cli_backend_test.sh.
  case "$name" in cmd_sign_in_*) continue ;; esac
  "$tool" invoke "$name" "${arguments[$name]:-{\}}" >/dev/null 2>"$home/err"
  check "invoke $name" "0 " "$? $(cat "$home/err")"
done

check "version" '"1.0.0"' "$("$tool" invoke cmd_app_version)"
check "auth state" '{"is_signed_in":false,"email":null}' "$("$tool" invoke cmd_auth_state)"
"$tool" --backend http://127.0.0.1:1 --anon-key k invoke cmd_sign_in_password \
  '{"email": "ada@example.com", "password": "pw"}' >/dev/null 2>"$home/err"
check "sign-in without a backend" "1 yes" "$? $(grep -q '127.0.0.1' "$home/err" && echo yes)"
"$tool" --backend >/dev/null 2>&1
check "backend without a value" "2" "$?"
# Notes carry whole seconds, so the saved and the updated note may sort either way.
check "note titles" '"title":"Buy milk and eggs" "title":"Hi"' \
  "$("$tool" invoke cmd_load_notes | grep -o '"title":"[^"]*"' | sort | tr '\n' ' ' | sed 's/ $//')"
check "snippets" '"trigger":"sig"' "$("$tool" invoke cmd_load_snippets | member trigger)"
check "files in the data directory" "history.json notes.json settings.json snippets.json" \
  "$(cd "$home/data/Quorlet" && ls | grep '\.json$' | tr '\n' ' ' | sed 's/ $//')"

out="$("$tool" invoke cmd_nothing 2>&1 >/dev/null)"
check "unknown command" "1 unknown command cmd_nothing" "$? $out"
out="$("$tool" invoke cmd_delete_note '{}' 2>&1 >/dev/null)"
check "missing argument" "1 command cmd_delete_note missing required key id" "$? $out"
out="$("$tool" invoke cmd_update_note '{"id": "x", "title": "", "body": "", "tags": []}' 2>&1)"
check "handler error" "1 Note not found" "$? $out"
"$tool" invoke cmd_app_version '{"unclosed": ' >/dev/null 2>&1
check "malformed arguments" "2" "$?"
"$tool" invoke cmd_app_version '[]' >/dev/null 2>&1
check "arguments not an object" "2" "$?"
"$tool" frobnicate >/dev/null 2>&1
check "unknown action" "2" "$?"

# A provider key is protected at rest with the key file, and given back in plain.
"$tool" invoke save_settings '{"settings": {"polishConfig": {"groq": {"apiKey": "gsk-cli-9931"}}}}' >/dev/null
check "key not in the clear" "1" "$(grep -rc gsk-cli-9931 "$home/data" "$home/config" >/dev/null; echo $?)"
check "key given back" '"apiKey":"gsk-cli-9931"' "$("$tool" invoke load_settings | member apiKey)"
check "key file private" "600 32" "$(stat -c '%a %s' "$home/config/Quorlet/master.key")"

# Launch at login follows every save.
"$tool" invoke save_settings '{"settings": {"launchAtLogin": true}}' >/dev/null
check "autostart entry starts the desktop program" "Exec=\"$desktop_program\"" \
  "$(grep '^Exec=' "$home/config/autostart/quorlet.desktop")"
"$tool" invoke save_settings '{"settings": {"launchAtLogin": false}}' >/dev/null
check "autostart removed" "absent" \
  "$([ -e "$home/config/autostart/quorlet.desktop" ] && echo present || echo absent)"

# The backend in use: backend.json in the configuration directory, else the build's.
config="$home/config/Quorlet/backend.json"
built_in_url="$("$tool" backend show | sed -n 's/^url: //p')"
check "backend of the build" "from: the build" "$("$tool" backend show 2>&1 | sed -n 2p)"
printf 'k3y-of-test\n' | "$tool" backend set https://api.example.org/ >"$home/out" 2>&1
check "backend set" "0" "$?"
check "backend shown" "url: https://api.example.org
from: $config
anonymous key: set" "$("$tool" backend show 2>&1)"
check "backend file private" "600 700" "$(stat -c %a "$config") $(stat -c %a "$home/config/Quorlet")"
"$tool" backend show >>"$home/out" 2>&1
check "key never printed" "0" "$(grep -c k3y-of-test "$home/out")"

# Refused values leave the file as it was.
kept="$(cat "$config")"
while IFS='|' read -r name key urls message; do
  # shellcheck disable=SC2086 # no URL or two of them
  printf '%s\n' "$key" | "$tool" backend set $urls >/dev/null 2>"$home/err"
  check "backend set: $name" "2 $message" "$? $(head -1 "$home/err")"
done <<'CASES'
empty key||https://b.example|backend set: the anonymous key is empty
key with a space|a b|https://b.example|backend set: the anonymous key holds white space or control characters
not a web address|k|ftp://b.example|backend set: the url is not an http:// or https:// address
no host|k|https://|backend set: the url is not an http:// or https:// address
no url|k||backend set takes one URL
two urls|k|https://b.example https://c.example|backend set takes one URL
CASES
check "refused values kept the file" "$kept" "$(cat "$config")"
for args in "backend" "backend show x" "backend reset x" "backend list" \
  "--backend http://a backend show" "--anon-key k backend reset"; do
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >/dev/null 2>&1
  check "usage: $args" "2" "$?"
done

# A file that cannot be used is reported, never quoting the key, and the build's backend serves.
printf '{"url": "ftp://x", "anonKey": "k3y-of-test"}' >"$config"
report="$config cannot be used (the url is not an http:// or https:// address); the build's backend $built_in_url is used instead"
"$tool" backend show >"$home/out" 2>"$home/err"
check "unusable file reported" "0 $report" "$? $(cat "$home/err")"
check "unusable file: the build's backend" "url: $built_in_url" "$(head -1 "$home/out")"
"$tool" invoke cmd_app_version >/dev/null 2>"$home/err"
check "unusable file, any action" "0 $report" "$? $(cat "$home/err")"

"$tool" backend reset >/dev/null
check "backend reset" "0 absent" "$? $([ -e "$config" ] && echo present || echo absent)"
out="$("$tool" backend reset 2>&1)"
check "backend reset without a file" \
  "0 there was no backend.json; the build's backend $built_in_url is used" "$? $out"

exit $((failures > 0))
