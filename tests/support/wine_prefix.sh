#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, copied once from the shared one,
# so that what it writes to the registry and the user's folders stays out of every other
# prefix. Without a program, only makes the copy.
# Usage: wine_prefix.sh SHARED_PREFIX PRIVATE_PREFIX [PROGRAM [ARGUMENTS…]]
set -euo pipefail
shared_prefix=$1
private_prefix=$2
shift 2

# The copy is made once; the lock keeps two test runs from making it at the same time.
mkdir -p "$(dirname "$private_prefix")"
(
  flock 9
  if [ ! -f "$private_prefix/system.reg" ]; then
    rm -rf "$private_prefix.partial"
    cp -a "$shared_prefix" "$private_prefix.partial"
    mv "$private_prefix.partial" "$private_prefix"
  fi
) 9>"$private_prefix.lock"
[ $# -gt 0 ] || exit 0

export WINEPREFIX=$private_prefix WINEDEBUG=-all
status=0
wine "$@" || status=$?
# The prefix's server would outlive the program by a few seconds, holding the test's output.
wineserver -k 2>/dev/null || true
exit "$status"
