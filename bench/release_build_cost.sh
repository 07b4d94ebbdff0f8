#!/usr/bin/env bash
# What compiling every release target adds to a CI run, beside the packaged programs that
# scripts/package.sh builds in release anyway. Builds in a fresh folder twice: cold (ccache may
# not use what it holds, but stores what it compiles) and then warm (a new clone's build with
# the cache the cold one filled). Prints wall-clock and CPU seconds of each step.
# Usage: bench/release_build_cost.sh [cold|warm]... (default: cold warm; uses and fills the usual
# ccache, so warm alone measures a new clone's build after any earlier build of the same tree).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
export CCACHE_NOHASHDIR=1
dir=build/release-cost
log="$(mktemp)"
trap 'rm -rf "$dir" "$log"' EXIT
packaged=(quorlet quorlet-cli quorlet-text quorlet-server quorlet_package_files)

# Runs the command and prints "STEP  wall  cpu" (the CPU time of everything it ran).
timed() {  # step command...
  local step="$1" TIMEFORMAT='%R %U %S' times
  shift
  if ! times="$({ time "$@" >"$log" 2>&1; } 2>&1)"; then
    cat "$log" >&2
    return 1
  fi
  awk -v step="$step" -v t="$times" \
    'BEGIN { split(t, s, " "); printf "%-44s %8.1f s %8.1f s\n", step, s[1], s[2] + s[3] }'
}

modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(cold warm)
for cache in "${modes[@]}"; do
  case "$cache" in
    cold | warm) ;;
    *) echo "usage: $0 [cold|warm]..." >&2 && exit 2 ;;
  esac
done

printf '%-44s %10s %10s\n' "step" "wall" "cpu"
for cache in "${modes[@]}"; do
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  recache=()
  [ "$cache" = cold ] && recache=(env CCACHE_RECACHE=1)
  timed "$cache: packaged programs (built before)" \
    "${recache[@]}" cmake --build "$dir" -j2 --target "${packaged[@]}"
  timed "$cache: every other release target (added)" "${recache[@]}" cmake --build "$dir" -j2
done
