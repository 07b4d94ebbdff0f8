#!/usr/bin/env bash
# The server's systemd user unit as systemd reads it: no warning from `systemd-analyze verify`
# (which reports a misspelt or unknown setting but still succeeds), the sandbox settings in
# effect, and the data folder the only one it may write.
set -u
unit="$1"
server="$2"
source "$(dirname "$0")/../tools/common.sh"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# The unit names the installed program; verify checks that the program it starts exists.
sed "s|/usr/bin/quorlet-server|$server|g" "$unit" >"$dir/quorlet-server.service"
export XDG_RUNTIME_DIR="$dir"

out="$(systemd-analyze --user --man=no verify "$dir/quorlet-server.service" 2>&1)"
check "verify" "0 " "$? $out"

# `security` is left out where it cannot run at all.
if report="$(systemd-analyze --user security --offline=true "$dir/quorlet-server.service" 2>&1)"; then
  for setting in NoNewPrivileges PrivateTmp ProtectSystem LockPersonality \
    'RestrictAddressFamilies=~AF_PACKET' 'RestrictAddressFamilies=~AF_NETLINK' \
    'SystemCallFilter=~@mount' 'SystemCallFilter=~@debug' 'SystemCallFilter=~@reboot'; do
    case "$setting" in *=*) ;; *) setting="$setting=" ;; esac
    check "security: $setting" "1" "$(grep -c "^✓ $setting " <<<"$report")"
  done
  systemd-analyze --user security --offline=true --threshold=60 "$dir/quorlet-server.service" \
    >/dev/null 2>&1
  check "security: overall exposure at most 6.0" "0" "$?"
else
  echo "systemd-analyze security cannot run here: $report" >&2
fi

# Everything else being read-only, the folder the server keeps its data in must be writable.
data="$(sed -n 's/^ExecStart=.* --data \([^ ]*\).*/\1/p' "$unit")"
check "writable: the data folder" "ReadWritePaths=$data" "$(grep '^ReadWritePaths=' "$unit")"

exit $((failures > 0))
