#!/usr/bin/env bash
# quorlet-cli against the real backend stand-in: password sign-in, transcription of speech made
# by espeak-ng, chat, and the errors of each.
set -u
tool="$1"
server="$2"
source "$(dirname "$0")/common.sh"

use_private_home en_US.UTF-8
start_backend "$server" ada@example.com 'correct horse battery'
cli() { "$tool" --backend "$url" --anon-key "$key" "$@"; }

out="$(cli transcribe /dev/null 2>&1)"
check "transcribe without a WAV" "1 /dev/null: audio is not a WAV file (expected RIFF/WAVE)" "$? $out"

espeak-ng -v en-us -w "$home/raw.wav" "it costs twenty five dollars"
sox "$home/raw.wav" -r 16000 -c 1 -b 16 "$home/speech.wav" pad 0.3 0.3
out="$(cli transcribe "$home/speech.wav" 2>&1)"
check "transcribe signed out" "1 Sign in on the Account page to use Cloud mode." "$? $out"

out="$(cli invoke cmd_sign_in_password '{"email": "ada@example.com", "password": "wrong"}' 2>&1)"
check "wrong password" "1 server error: sign-in HTTP 400:" "$? ${out%% \{*}"
check "sign in" '{"is_signed_in":true,"email":"ada@example.com"}' \
  "$(cli invoke cmd_sign_in_password '{"email": "ada@example.com", "password": "correct horse battery"}')"

out="$(cli transcribe "$home/speech.wav" 2>&1)"
status=$?
check "transcribe" "0" "$status"
case "$out" in
  *twenty*five*dollar*) ;;
  *) check "transcript keywords" "twenty five dollars" "$out" ;;
esac

out="$(cli chat --provider claude --prompt hello 2>&1)"
check "chat without a model" "1 server error: HTTP 503: no chat model configured" "$? $out"
out="$(cli chat --prompt hello 2>&1 >/dev/null)"
check "chat without provider" "2" "$?"

out="$("$tool" --backend http://127.0.0.1:1 --anon-key "$key" transcribe "$home/speech.wav" 2>&1)"
check "unreachable backend" "1" "$?"

# The backend chosen with `backend set` serves every run without flags. The session above was
# made with flags while the build's backend was the one in use, so the change forgets it.
signed_in='{"is_signed_in":true,"email":"ada@example.com"}'
signed_out='{"is_signed_in":false,"email":null}'
printf '%s\n' "$key" | "$tool" backend set "$url" >/dev/null
check "backend set signs out" "$signed_out" "$("$tool" invoke cmd_auth_state)"
printf '%s\n' 'correct horse battery' | "$tool" sign-in ada@example.com
check "sign in through backend.json" "0 $signed_in" "$? $("$tool" invoke cmd_auth_state)"
printf '%s\n' "$key" | "$tool" backend set "$url/" >/dev/null
check "the same backend again keeps the session" "$signed_in" "$("$tool" invoke cmd_auth_state)"
out="$("$tool" --anon-key not-the-key invoke cmd_sign_in_password \
  '{"email": "ada@example.com", "password": "correct horse battery"}' 2>&1)"
# The address comes from the file, the key from the flag: the server refuses that key.
check "a flag wins over backend.json" "1 server error: sign-in HTTP 401" "$? ${out%%:\ \{*}"

printf 'another-key\n' | "$tool" backend set "$url" >/dev/null
check "another key signs out" "$signed_out" "$("$tool" invoke cmd_auth_state)"
printf '%s\n' "$key" | "$tool" backend set "$url" >/dev/null
printf '%s\n' 'correct horse battery' | "$tool" sign-in ada@example.com
"$tool" backend reset >/dev/null
check "reset to the build's backend signs out" "$signed_out" "$("$tool" invoke cmd_auth_state)"

# A session made with flags for this server is never sent to the backend in use (the build's):
# it is forgotten, and the warning names both addresses.
printf '%s\n' 'correct horse battery' | cli sign-in ada@example.com
built_in_url="$("$tool" backend show | sed -n 's/^url: //p')"
out="$(QUORLET_LOG=warn "$tool" invoke cmd_auth_state 2>"$home/err")"
check "another backend's session is forgotten" "$signed_out" "$out"
check "the warning names both backends" "1" \
  "$(grep -c "issued by $url, not by the backend in use $built_in_url;" "$home/err")"
check "the session stays forgotten" "$signed_out" "$(cli invoke cmd_auth_state)"

exit $((failures > 0))
