#!/usr/bin/env bash
# The demo of the main job, also run as a test: run-demo.sh WINDIR TESTSRV ARCH PREFIX
#   WINDIR   a Windows build tree (its bin/ holds TQCP32.dll, TQCA32.dll, tqdemo.exe)
#   TESTSRV  the native test server program
#   ARCH     i686 or x86_64, the tree's architecture
#   PREFIX   the Wine prefix to use; it is made afresh
# Starts the test server on loopback with the demo accounts, registers the
# provider and the session broker in a new Wine prefix and runs tqdemo: two
# users sign in, a message goes one way and a file the other, both sign out.
# Every Wine step runs under one display: the prefix's Wine server keeps the
# display it started with, and without one no window (not even the hidden
# one that converts message text) can be made.
set -euo pipefail
windir=$1 testsrv=$2 arch=$3 prefix=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
xvfb=
if [ -z "${DISPLAY:-}" ]; then
  . "$root/cmake/xvfb.sh"
  tq_xvfb_start
  xvfb=$XVFB_PID
  export DISPLAY=:$XVFB_DISPLAY
fi
loader=/usr/lib/wine/wine
[ "$arch" = i686 ] || loader=/usr/lib/wine/wine64
export WINEPREFIX=$prefix WINEDEBUG=-all
wine_run() { "$root/cmake/wine-run.sh" "$WINEPREFIX" "$loader" "$@"; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# A Wine server still running for this prefix would keep its old display.
[ -d "$prefix" ] && { wineserver -k >/dev/null 2>&1 || true; }
rm -rf "$prefix"
work=$(mktemp -d)
fixture=$root/tests/support/testsrv-fixture.sh
finish() {
  "$fixture" stop "$work/server" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT

echo "== the test server"
"$fixture" start "$work/server" "$testsrv" ca --users "$root/demo/demo-world.json" \
  --rooms "$root/demo/demo-world.json" >/dev/null
port() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" "$work/server/ready"; }
echo "server on loopback: port $(port tls) (TLS), $(port files) (file service); users alice, bob, carol, dan; room Lobby"

echo "== registering the provider and the session broker ($arch, new Wine prefix $prefix)"
for dll in TQCP32 TQCA32; do
  wine_run regsvr32 /s "$(winpath "$windir/bin/$dll.dll")"
  echo "registered $dll.dll"
done

echo "== two users through the broker and the provider"
mkdir -p "$work/downloads"
printf 'A small file from Alice to Bob.\n' > "$work/hello.txt"
wine_run "$windir/bin/tqdemo.exe" "$(winpath "$work/server/ready")" "$(winpath "$work/server/server.pem")" \
  "$(winpath "$work/hello.txt")" "$(winpath "$work/downloads")"

echo "== stopping the test server"
"$fixture" stop "$work/server"
echo "done"
