#!/usr/bin/env bash
# The text tool's command line: single operations, flags, batch mode and bad input.
set -u
tool="$1"
source "$(dirname "$0")/common.sh"

check "normalize" "It costs \$25" "$(printf 'um it costs twenty five dollars' | "$tool" normalize_transcript)"
check "normalize flags" "Hello world" \
  "$(printf 'Hello, world!' | "$tool" normalize_transcript --no-filler --no-stutter --no-punctuation --no-cjk-spacing)"
check "single step" "3:30 PM" "$(printf 'three thirty pm' | "$tool" spoken_times)"
check "no newline added" "2" "$(printf 'a\n\nb' | "$tool" tidy_whitespace | wc -l | tr -d ' ')"
check "bool result" "true" "$(printf 'please write an email' | "$tool" is_email_intent)"
check "language" "ja" "$(printf 'こんにちは' | "$tool" detect_text_language)"
check "resolve" '["zh-TW","Chinese (Traditional)"]' "$(printf 'zh-tw' | "$tool" resolve_language)"
check "format_email" $'Hi Sarah,\n\nbody\n\nThank you' \
  "$(printf 'body' | "$tool" format_email --instruction 'write an email to Sarah')"
check "polish output" "Meet at 5." \
  "$(printf '<think>plan</think>"Meet at 5."' | "$tool" clean_polish_output --input 'meet at five')"
check "polish output refused" "meet at five" \
  "$(printf 'How can I help you?' | "$tool" clean_polish_output --input 'meet at five')"
check "chat completions url" "https://h/v1/chat/completions" \
  "$(printf 'https://h/v1/' | "$tool" chat_completions_url)"

check "clean_answer" "See the docs ." \
  "$(printf 'See [the docs](https://x.org/d) [1].' | "$tool" clean_answer)"
check "translate intent" '{"code":"fr","name":"French","text":"good morning"}' \
  "$(printf 'translate good morning into French' | "$tool" detect_translate_intent)"
check "translate intent of a selection" '{"code":"ko","name":"Korean","text":"hello"}' \
  "$(printf 'translate it' | "$tool" detect_translate_intent --selection hello --output-language ko)"

check "note title" "one two three four five six" \
  "$(printf 'one two three four five six seven\nsecond line' | "$tool" derive_title)"
check "trigger key" "my sig" "$(printf '  My   Sig  ' | "$tool" normalize_trigger)"

printf 'caf\xe9' | "$tool" repair_mojibake >/dev/null 2>&1
check "non-UTF-8 exit status" "2" "$?"
"$tool" no_such_op </dev/null >/dev/null 2>&1
check "unknown op exit status" "2" "$?"
"$tool" --help | grep -q normalize_transcript
check "help lists operations" "0" "$?"

batch_in='{"op":"normalize_transcript","input":"hello, world!","args":{"punctuation":false}}
{"op":"is_email_intent","input":"draft an email"}
{"op":"resolve_language","input":"Auto"}
{"op":"nope","input":"x"}
not json
{"op":"format_email","input":"body","args":{"instruction":"to Anna, thanks"}}
{"op":"normalize_transcript","input":5}
{"op":"detect_translate_intent","input":"translate this","args":{"selection":"","outputLanguage":"same"}}
{"op":"detect_translate_intent","input":"what time is it","args":{"selection":"x","outputLanguage":"fr"}}'
batch_expected='{"output":"Hello world"}
{"output":true}
{"output":null}
{"error":"unknown operation: nope"}
ERROR
{"output":"Hi Anna,\n\nbody\n\nThank you"}
ERROR
{"output":{"code":"en","name":"English","text":null}}
{"output":null}'
batch_actual="$(printf '%s\n' "$batch_in" | "$tool" --batch | sed 's/^{"error":"malformed line.*/ERROR/')"
check "batch" "$batch_expected" "$batch_actual"

exit $((failures > 0))
