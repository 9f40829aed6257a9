#!/bin/sh
# Registers or unregisters a COM server with Wine's regsvr32, as a CTest
# fixture step:  regsvr.sh register|unregister DLL WINE-RUN PREFIX LOADER
# Wine's regsvr32 exits 0 when done, 3 when the library cannot be loaded and
# 5 when its registration entry point failed.
mode=$1 dll=$2
shift 2
win="Z:$(printf '%s' "$dll" | tr / '\\')"
if [ "$mode" = unregister ]; then
  "$@" regsvr32 /s /u "$win"
else
  "$@" regsvr32 /s "$win"
fi
rc=$?
# printf, not echo: this shell's echo reads the path's backslashes as escapes.
case $rc in
  0) printf '%s\n' "$mode $win: done"; exit 0 ;;
  3) printf '%s\n' "$mode $win: regsvr32 cannot load the library" ;;
  5) printf '%s\n' "$mode $win: the library's entry point failed" ;;
  *) printf '%s\n' "$mode $win: regsvr32 exit code $rc" ;;
esac
exit 1
