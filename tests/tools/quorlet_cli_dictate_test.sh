#!/usr/bin/env bash
# quorlet-cli dictate against the real quorlet-server: refused recordings, the sign-in gate,
# and a spoken sentence that comes back cleaned and lands in the history.
set -u
tool="$1"
server="$2"
source "$(dirname "$0")/common.sh"

use_private_home en_US.UTF-8

python3 - "$home" <<'PY'
import sys, wave
for name, rate, channels, width in (("stereo", 16000, 2, 2), ("slow", 8000, 1, 2),
                                    ("bytes", 16000, 1, 1), ("quiet", 16000, 1, 2)):
    w = wave.open(f"{sys.argv[1]}/{name}.wav", "wb")
    w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
    w.writeframes(b"\0" * rate * channels * width)
    w.close()
PY

out="$("$tool" dictate "$home/stereo.wav" 2>&1)"
check "stereo refused" "1 $home/stereo.wav: audio must be 16 kHz mono 16-bit PCM (got format 1, 2 channels, 16000 Hz, 16 bits)" "$? $out"
out="$("$tool" dictate "$home/slow.wav" 2>&1)"
check "8 kHz refused" "1 $home/slow.wav: audio must be 16 kHz mono 16-bit PCM (got format 1, 1 channels, 8000 Hz, 16 bits)" "$? $out"
out="$("$tool" dictate "$home/bytes.wav" 2>&1)"
check "8-bit refused" "1 $home/bytes.wav: audio must be 16 kHz mono 16-bit PCM (got format 1, 1 channels, 16000 Hz, 8 bits)" "$? $out"
out="$("$tool" dictate "$home/none.wav" 2>&1)"
check "missing file" "1 $home/none.wav: cannot be read" "$? $out"
out="$("$tool" dictate "$home/quiet.wav" 2>&1)"
check "signed out" "1 Cloud transcription requires sign-in." "$? $out"

start_backend "$server" ada@example.com 'a long password'
backend=(--backend "$url" --anon-key "$key")

echo 'wrong password' | "$tool" "${backend[@]}" sign-in ada@example.com >/dev/null 2>&1
check "wrong password" "1" "$?"
echo 'a long password' | "$tool" "${backend[@]}" sign-in ada@example.com
check "sign-in" "0" "$?"

out="$("$tool" "${backend[@]}" dictate "$home/quiet.wav" 2>&1)"
check "silence" "1 No speech detected." "$? $out"

espeak-ng -v en-us -w "$home/raw.wav" "it costs twenty five dollars"
sox "$home/raw.wav" -r 16000 -c 1 -b 16 "$home/speech.wav" pad 0.3 0.3
# The recogniser may mishear the first word; the amount, written out by the cleanup, is reliable.
text="$("$tool" "${backend[@]}" dictate "$home/speech.wav")"
check "spoken amount written out" "yes" "$(case "$text" in *'$25'*) echo yes ;; *) echo "$text" ;; esac)"
check "history entry" "$text" \
  "$("$tool" invoke cmd_load_history | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["text"])')"

exit $((failures > 0))
