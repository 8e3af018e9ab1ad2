#!/usr/bin/env bash
# Writes the systemd unit of every service program built (its "-i") into a
# scratch data home and prints systemd's own rating of each unit's sandbox
# (systemd-analyze security) beside the result of systemd-analyze verify.
# Ends non-zero when a unit does not verify or rates above 4.5.
#
#   scripts/unit-security.sh [<folder of the built programs>]
set -uo pipefail
bin="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release/bin}"
command -v systemd-analyze > /dev/null || { echo "systemd-analyze is not installed" >&2; exit 2; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export QAN_HOME="$home" QAN_SYSTEMD_UNIT_DIR="$home/systemd"
status=0
for program in QanPrSrv QanRnSrv QanWpSrv QanPcSrv QanNtSrv QanCaSrv QanSvMon; do
  [ -x "$bin/$program" ] || continue
  "$bin/$program" -i > /dev/null
done
for unit in "$QAN_SYSTEMD_UNIT_DIR"/*.service; do
  [ -e "$unit" ] || { echo "no unit was written (no service program in $bin)" >&2; exit 2; }
  level="$(systemd-analyze security --offline=yes "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
  verify="$(systemd-analyze verify "$unit" 2>&1)"
  printf '%-32s exposure %-4s verify %s\n' "$(basename "$unit")" "${level:-?}" "${verify:-ok}"
  if [ -n "$verify" ] || [ -z "$level" ] || awk -v l="$level" 'BEGIN { exit !(l > 4.5) }'; then
    status=1
  fi
done
exit "$status"
