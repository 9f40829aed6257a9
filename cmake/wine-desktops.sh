#!/usr/bin/env bash
# Runs CTest with N virtual desktops for the windowed Windows tests:
#   wine-desktops.sh N [CTEST-ARGS...]
# Starts N Xvfb servers and gives CTest a resource file with N "desktops"
# (ids 0 to N-1, one slot each); CTest runs with TQ_DISPLAYS (the display
# numbers, desktop 0 first) and DISPLAY (desktop 0's) set.
# cmake/wine-run.sh gives the test that CTest hands desktop K the K-th
# display and a Wine prefix of that desktop's own.
set -euo pipefail
n=$1; shift
[ "$n" -ge 1 ] 2>/dev/null || { echo "wine-desktops.sh: the number of desktops must be 1 or more, not $n" >&2; exit 2; }
. "$(dirname "$0")/xvfb.sh"
pids=() files=()
stop() {
  [ ${#pids[@]} = 0 ] || kill "${pids[@]}" 2>/dev/null || true
  [ ${#files[@]} = 0 ] || rm -f "${files[@]}"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP
displays=()
for _ in $(seq "$n"); do
  tq_xvfb_start || { echo "wine-desktops.sh: Xvfb did not start" >&2; exit 1; }
  pids+=("$XVFB_PID")
  displays+=("$XVFB_DISPLAY")
done
resources=$(mktemp "${TMPDIR:-/tmp}/wine-desktops.XXXXXX")
files+=("$resources")
{
  printf '{"version":{"major":1,"minor":0},"local":[{"desktops":['
  for i in $(seq 0 $((n - 1))); do
    [ "$i" = 0 ] || printf ','
    printf '{"id":"%s","slots":1}' "$i"
  done
  printf ']}]}\n'
} > "$resources"
export TQ_DISPLAYS="${displays[*]}" DISPLAY=":${displays[0]}"
rc=0
# (CTest's own name for its resource file option.)
ctest --resource-spec-file "$resources" "$@" || rc=$?
exit "$rc"
