#!/usr/bin/env bash
# quorlet-cli ask against the real quorlet-server, whose chat function is forwarded to a small
# OpenAI-compatible service started here: a translation of a selection, a question with the
# web attempt, a model the service does not know, the errors before any request, and a spoken
# instruction.
set -u
tool="$1"
server="$2"
source "$(dirname "$0")/common.sh"

use_private_home en_US.UTF-8

# The chat service: it keeps each request in requests.jsonl and answers by what it is asked.
# A model named in unknown-models gets the service's own 404, as an unknown model would.
python3 - "$home" >"$home/chat.port" 2>/dev/null <<'PY' &
import json, sys, http.server
home = sys.argv[1]
class Chat(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        with open(f"{home}/requests.jsonl", "a") as log:
            log.write(json.dumps(body) + "\n")
        system = body["messages"][0]["content"]
        user = body["messages"][-1]["content"]
        try:
            unknown = open(f"{home}/unknown-models").read().split()
        except OSError:
            unknown = []
        if body["model"] in unknown:
            self.send_response(404); self.end_headers(); return
        if user.startswith("[TRANSLATE]"):
            answer = "[TRANSLATE]\nBonjour\n[/TRANSLATE]"
        elif "live web access" in system:
            answer = "Sunny, see [the forecast](https://example.org/w) [2]."
        else:
            answer = "NEED_WEB"
        out = json.dumps({"choices": [{"message": {"content": answer}}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Chat)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
chat_pid=$!
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; kill "$chat_pid" 2>/dev/null
      wait 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -s "$home/chat.port" ] && break; sleep 0.1; done
chat_url="http://127.0.0.1:$(cat "$home/chat.port")/v1"

out="$("$tool" ask --instruction "what is the weather" 2>&1)"
check "signed out" '1 {"mode":"ask","instruction":"what is the weather","selectedText":"","answer":"","previousWindow":null,"usedWeb":false,"targetLanguage":null,"targetLanguageCode":null,"error":"Sign in to use Ask Quorlet."}' "$? $out"
"$tool" ask 2>/dev/null
check "neither file nor instruction" "2" "$?"

backend_config="{\"chat\": {\"base_url\": \"$chat_url\", \"model\": \"default-model\"}}"
start_backend "$server" ada@example.com 'a long password'
cli() { "$tool" --backend "$url" --anon-key "$key" "$@"; }
echo 'a long password' | cli sign-in ada@example.com
check "sign-in" "0" "$?"

out="$(cli ask --instruction "translate this to French" --selection "  Good morning ")"
check "translation" '0 {"mode":"translate","instruction":"translate this to French","selectedText":"Good morning","answer":"Bonjour","previousWindow":null,"usedWeb":false,"targetLanguage":"French","targetLanguageCode":"fr","error":null}' "$? $out"
check "translation request" '"[TRANSLATE]\nGood morning\n[/TRANSLATE]" default-model' \
  "$(tail -n 1 "$home/requests.jsonl" | python3 -c 'import json,sys; b=json.load(sys.stdin); print(json.dumps(b["messages"][-1]["content"]), b["model"])')"
check "history" "Bonjour True French" \
  "$(cli invoke cmd_load_history | python3 -c 'import json,sys; e=json.load(sys.stdin)[0]; print(e["text"], e["wasTranslated"], e["targetLanguage"])')"

out="$(cli ask --instruction "what is the weather today")"
check "web attempt" '0 Sunny, see the forecast . true' \
  "$? $(printf '%s' "$out" | python3 -c 'import json,sys; r=json.load(sys.stdin); print(r["answer"], str(r["usedWeb"]).lower())')"
# The rule file's model names reach the service as they are.
check "models" "google/gemini-2.5-flash google/gemini-2.5-flash:online" \
  "$(tail -n 2 "$home/requests.jsonl" | python3 -c 'import json,sys; print(" ".join(json.loads(l)["model"] for l in sys.stdin))')"

requests_before="$(wc -l <"$home/requests.jsonl")"
out="$(cli ask --instruction "translate this")"
check "nothing to translate" '1 No text to translate. Select text first or say the text after "translate".' \
  "$? $(printf '%s' "$out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["error"])')"
check "no request without text" "$requests_before" "$(wc -l <"$home/requests.jsonl")"

python3 - "$home/data/Quorlet/settings.json" <<'PY'
import json, sys
path = sys.argv[1]
settings = json.load(open(path))
settings["outputLanguage"] = "de"
json.dump(settings, open(path, "w"), indent=2)
PY
out="$(cli ask --instruction "translate it" --selection "hello")"
check "target from the settings" "0 German" \
  "$? $(printf '%s' "$out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["targetLanguage"])')"

espeak-ng -v en-us -w "$home/raw.wav" "it costs twenty five dollars"
sox "$home/raw.wav" -r 16000 -c 1 -b 16 "$home/speech.wav" pad 0.3 0.3
out="$(cli ask "$home/speech.wav")"
check "spoken question" "0 yes" \
  "$? $(printf '%s' "$out" | python3 -c 'import json,sys; r=json.load(sys.stdin); print("yes" if "five" in r["instruction"] and r["usedWeb"] else r)')"

echo "google/gemini-2.5-flash" >"$home/unknown-models"
out="$(cli ask --instruction "who wrote hamlet")"
check "unknown model" "1 Ask failed: server error: HTTP 502: chat model answered HTTP 404" \
  "$? $(printf '%s' "$out" | python3 -c 'import json,sys; print(json.load(sys.stdin)["error"])')"

exit $((failures > 0))
