#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the build tree's own
# prefix: wine-run.sh PREFIX LOADER PROGRAM [ARGS...]
prefix=$1; loader=$2; shift 2
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
case "$loader" in
  *wine64) export WINEARCH=win64 ;;
  *) export WINEARCH=win32 ;;
esac
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # One program at a time creates the prefix.
  # Top-level windows stay unmanaged: under Xvfb there is no window manager,
  # and hiding a managed window would wait two seconds for one.
  ( flock 9; [ -f "$prefix/system.reg" ] || { "$loader" wineboot -i >/dev/null 2>&1;
    "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1; } ) 9>"$prefix.lock"
fi
# The first program of a prefix starts Wine's server and its system programs
# (services, the desktop), and they inherit its output: were that the test
# runner's pipe, the runner would wait for them (they outlive the program)
# long after the program ended. So the program writes to files, and readers
# that end with the program pass them on as they grow.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
trap 'kill "$pid" 2>/dev/null' INT TERM HUP
"$loader" "$@" >"$out" 2>"$err" &
pid=$!
tail -s 0.1 -n +1 --pid="$pid" -f "$out" &
readers=$!
tail -s 0.1 -n +1 --pid="$pid" -f "$err" >&2 &
readers="$readers $!"
rc=0
wait "$pid" || rc=$?
# A signal ends the first wait early; the program's own status follows.
while kill -0 "$pid" 2>/dev/null; do wait "$pid" && rc=0 || rc=$?; done
# shellcheck disable=SC2086
wait $readers 2>/dev/null || true
exit "$rc"
