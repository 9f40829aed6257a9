#!/usr/bin/env bash
# The client part of the main job: run-client.sh WINDIR TESTSRV ARCH OUT
#   WINDIR   a Windows build tree (its bin/ holds TQCL32.exe with its
#            libraries and tqcldrive.exe)
#   TESTSRV  the native test server program
#   ARCH     i686 or x86_64, the tree's architecture
#   OUT      where the Wine prefixes and the screenshots go (build/)
# Starts the test server on loopback with the demo accounts, and TQCL32.exe
# for alice and for bob, each in a new Wine prefix of its own (the client
# runs once per desktop session), signed in to the server. On the user's
# display the windows stay up until Enter (or Ctrl-C). Without a display
# they run under Xvfb: both main windows and the conversation of a message
# from alice and bob's answer are saved as PNG pictures under OUT, and their
# paths printed. At the end both sign out, both clients end and the server
# stops.
set -euo pipefail
windir=$1 testsrv=$2 arch=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${DISPLAY:-}" ]; then
  # A true-colour screen, large enough for four windows side by side.
  TQ_CLIENT_SHOTS=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
shots=${TQ_CLIENT_SHOTS:-}
loader=/usr/lib/wine/wine
[ "$arch" = i686 ] || loader=/usr/lib/wine/wine64
export WINEDEBUG=-all
users=(alice bob)
declare -A password=([alice]=alice-demo [bob]=bob-demo) other=([alice]=bob [bob]=alice) pid=()
prefix() { echo "$out/client-prefix-$1-$arch"; }
# in_prefix USER PROGRAM [ARGS...]: runs a Windows program in the user's prefix.
in_prefix() { local user=$1; shift; "$root/cmake/wine-run.sh" "$(prefix "$user")" "$loader" "$@"; }
drive() { local user=$1; shift; in_prefix "$user" "$windir/bin/tqcldrive.exe" "$@"; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

work=$(mktemp -d)
fixture=$root/tests/support/testsrv-fixture.sh
finish() {
  trap - EXIT INT TERM HUP
  for user in "${!pid[@]}"; do
    if kill -0 "${pid[$user]}" 2>/dev/null; then
      drive "$user" sign-out && echo "$user signed out and the client ended" || echo "$user: the client did not end cleanly"
      wait "${pid[$user]}" 2>/dev/null || true
    fi
  done
  for user in "${users[@]}"; do WINEPREFIX=$(prefix "$user") wineserver -k >/dev/null 2>&1 || true; done
  "$fixture" stop "$work/server" >/dev/null 2>&1 && echo "the test server stopped"
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

echo "== the test server"
"$fixture" start "$work/server" "$testsrv" ca --users "$root/demo/demo-world.json" \
  --rooms "$root/demo/demo-world.json" >/dev/null
tls=$(sed -n 's/.* tls=\([0-9]*\).*/\1/p' "$work/server/ready")
echo "server on loopback: port $tls (TLS); users alice, bob, carol, dan"

echo "== a new Wine prefix for each user, with the provider, the session broker and the client registered ($arch)"
# A Wine server still running for an old prefix would keep its old display.
for user in "${users[@]}"; do
  [ -d "$(prefix "$user")" ] && { WINEPREFIX=$(prefix "$user") wineserver -k >/dev/null 2>&1 || true; }
  rm -rf "$(prefix "$user")"
done
register() {
  local dll
  # On the user's display the window manager handles the client's windows
  # (the prefix's default leaves them unmanaged, for Xvfb).
  [ -n "$shots" ] || in_prefix "$1" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null
  for dll in TQCP32 TQCA32; do in_prefix "$1" regsvr32 /s "$(winpath "$windir/bin/$dll.dll")"; done
  in_prefix "$1" "$windir/bin/TQCL32.exe" /RegServer
}
for user in "${users[@]}"; do register "$user"; done
for user in "${users[@]}"; do echo "$user: $(prefix "$user")"; done

echo "== the client for each user, signed in"
# The client asks whether to trust the server's new certificate; the
# helper says Yes, as the user would for this server.
for user in "${users[@]}"; do
  in_prefix "$user" "$windir/bin/TQCL32.exe" "/U-$user" "/P-${password[$user]}" /IPA-localhost "/IPP-$tls" &
  pid[$user]=$!
done
for user in "${users[@]}"; do drive "$user" signed-in 120; done
for user in "${users[@]}"; do
  drive "$user" signed-in 60 "${other[$user]}"
  echo "$user signed in, with ${other[$user]} online in the contact list"
done

if [ -z "$shots" ]; then
  drive alice place TQMain 0 0
  drive bob place TQMain 800 0
  echo "== both clients are up on $DISPLAY: press Enter (or Ctrl-C) to sign both out and end"
  read -r _ || true
  exit 0
fi

dir=$out/client-shots
rm -rf "$dir"; mkdir -p "$dir"
saved=()
# A picture taken right after the sign-in has failed once in a while without
# a word from the helper: it is tried up to three times.
shot() {
  local try
  for try in 1 2 3; do
    drive "$1" shot "$2" "$3" "$4" "$(winpath "$dir/$5.png")" && { saved+=("$dir/$5.png"); return 0; }
    echo "$1: the picture $5 failed (try $try of 3)" >&2
  done
  return 1
}

echo "== the main windows"
shot alice TQMain 0 0 alice-main
shot bob TQMain 800 0 bob-main

echo "== a conversation: alice writes to bob, bob answers"
hello="Hello Bob, this is Alice."
answer="Hi Alice, Bob here."
drive alice say bob "$hello"
drive bob heard 60 "$hello"
drive bob say alice "$answer"
for user in "${users[@]}"; do drive "$user" heard 60 "$hello" "$answer"; done
echo "both transcripts show both messages"
shot alice Conversation 0 470 alice-conversation
shot bob Conversation 800 470 bob-conversation
drive alice screen "$(winpath "$dir/screen.png")"
saved+=("$dir/screen.png")

echo "== screenshots"
printf '%s\n' "${saved[@]}"
