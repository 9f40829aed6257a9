#!/usr/bin/env bash
# The main job: builds what it runs (the deliverables, the demo and the test
# server), then runs demo/run-demo.sh: the test server on loopback with the
# demo accounts of demo/demo-world.json (contact lists, a chat room), the
# provider and the session broker registered in a new Wine prefix, and
# demo/tqdemo under Wine: two users sign in through the broker and the
# provider over TLS, the first user's contacts and a contact's presence are
# shown, a message goes from one user to the other and a file back with its
# digest checked, and both sign out. Each step is printed as a plain line.
# With --client it runs scripts/run-client.sh instead: the client program
# itself for alice and for bob, signed in to the test server, on the user's
# display, or under Xvfb with screenshots saved under build/.
set -euo pipefail
source "$(dirname "$0")/env.sh"
case "${1:-}" in
  "") client= ;;
  --client) client=1 ;;
  *) echo "usage: $0 [--client]" >&2; exit 2 ;;
esac
"$TQ_ROOT/scripts/setup.sh"
tq_pick_arch
tq_build_windows i686 --target deliverables
# The programs that run come from the tree of the architecture this machine
# runs (the i686 deliverables where it runs 32-bit programs).
run_targets=(tqdemo)
[ -z "$client" ] || run_targets=(tqcldrive)
if [ "$TQ_TEST_ARCH" = i686 ]; then
  tq_build_windows i686 --target "${run_targets[@]}"
else
  tq_build_windows "$TQ_TEST_ARCH" --target deliverables "${run_targets[@]}"
fi
tq_build "$TQ_BUILD/native" --target tqtestsrv

windir=$(tq_win_dir "$TQ_TEST_ARCH")
if [ -n "$client" ]; then
  exec "$TQ_ROOT/scripts/run-client.sh" "$windir" "$TQ_BUILD/native/testserver/tqtestsrv" "$TQ_TEST_ARCH" "$TQ_BUILD"
fi
exec "$TQ_ROOT/demo/run-demo.sh" "$windir" "$TQ_BUILD/native/testserver/tqtestsrv" "$TQ_TEST_ARCH" \
  "$TQ_BUILD/demo-prefix-$TQ_TEST_ARCH"
