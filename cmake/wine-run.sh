#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the build tree's own
# prefix: wine-run.sh PREFIX LOADER PROGRAM [ARGS...]
prefix=$1; loader=$2; shift 2
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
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
exec "$loader" "$@"
