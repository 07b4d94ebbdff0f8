#!/usr/bin/env bash
# The pages' JavaScript as shipped: each built script minified and gzip-compressed (level 9),
# and the total over all pages. Usage: bench/page_weight.sh [DIST] (default: a fresh build of
# ui/ into a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
dist="${1:-}"
if [ -z "$dist" ]; then
  dist="$(mktemp -d)"
  trap 'rm -rf "$dist"' EXIT
  (cd ui && flock --shared .node_modules.lock npm run --silent build -- --outDir "$dist" --emptyOutDir >/dev/null)
fi
total_raw=0
total_gzip=0
printf '%-44s %10s %10s\n' "script" "minified" "gzip"
for file in $(find "$dist" -name '*.js' | sort); do
  raw=$(stat -c %s "$file")
  zipped=$(gzip -9 -c "$file" | wc -c)
  total_raw=$((total_raw + raw))
  total_gzip=$((total_gzip + zipped))
  printf '%-44s %10d %10d\n' "${file#"$dist"/}" "$raw" "$zipped"
done
printf '%-44s %10d %10d  (%s KB gzip)\n' "all pages" "$total_raw" "$total_gzip" \
  "$(awk "BEGIN { printf \"%.1f\", $total_gzip / 1024 }")"
