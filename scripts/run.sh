#!/usr/bin/env bash
# The main job: builds everything, starts the test server on loopback with
# the demo accounts of demo/demo-world.json (contact lists, a chat room),
# registers the provider and the session broker in the Wine prefix of the
# tested Windows tree, and runs demo/tqdemo under Wine: two users sign in
# through the broker and the provider over TLS, the first user's contacts
# and a contact's presence are shown, a message goes from one user to the
# other and a file back with its digest checked, and both sign out. Each
# step is printed as a plain line.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TQ_ROOT/scripts/setup.sh"
tq_pick_arch
tq_build_windows i686
[ "$TQ_TEST_ARCH" = i686 ] || tq_build_windows "$TQ_TEST_ARCH"
tq_build "$TQ_BUILD/native"

windir=$(tq_win_dir "$TQ_TEST_ARCH")
loader=/usr/lib/wine/wine
[ "$TQ_TEST_ARCH" = i686 ] || loader=/usr/lib/wine/wine64
export WINEPREFIX=$windir/wineprefix
wine_run() { "$TQ_ROOT/cmake/wine-run.sh" "$WINEPREFIX" "$loader" "$@"; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

work=$(mktemp -d)
fixture=$TQ_ROOT/tests/engine/tqclient/testsrv-fixture.sh
finish() {
  "$fixture" stop "$work/server" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT

echo "== the test server"
"$fixture" start "$work/server" "$TQ_BUILD/native/testserver/tqtestsrv" ca \
  --users "$TQ_ROOT/demo/demo-world.json" --rooms "$TQ_ROOT/demo/demo-world.json" >/dev/null
port() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" "$work/server/ready"; }
echo "server on loopback: port $(port tls) (TLS), $(port files) (file service); users alice, bob, carol, dan; room Lobby"

echo "== registering the provider and the session broker ($TQ_TEST_ARCH, Wine prefix $WINEPREFIX)"
for dll in TQCP32 TQCA32; do
  wine_run regsvr32 /s "$(winpath "$windir/bin/$dll.dll")"
  echo "registered $dll.dll"
done

echo "== two users through the broker and the provider"
# Messages are converted to rich text in a hidden window, which Wine makes
# only with a display: a virtual one when none is set.
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a)
mkdir -p "$work/downloads"
printf 'A small file from Alice to Bob.\n' > "$work/hello.txt"
"${display[@]}" "$TQ_ROOT/cmake/wine-run.sh" "$WINEPREFIX" "$loader" "$windir/bin/tqdemo.exe" "$(winpath "$work/server/ready")" "$(winpath "$work/server/server.pem")" \
  "$(winpath "$work/hello.txt")" "$(winpath "$work/downloads")"

echo "== stopping the test server"
"$fixture" stop "$work/server"
echo "done"
