#!/usr/bin/env bash
# The main job: builds what it runs (the deliverables, the demo and the test
# server), then runs demo/run-demo.sh: the test server on loopback with the
# demo accounts of demo/demo-world.json (contact lists, a chat room), the
# provider and the session broker registered in a new Wine prefix, and
# demo/tqdemo under Wine: two users sign in through the broker and the
# provider over TLS, the first user's contacts and a contact's presence are
# shown, a message goes from one user to the other and a file back with its
# digest checked, and both sign out. Each step is printed as a plain line.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TQ_ROOT/scripts/setup.sh"
tq_pick_arch
tq_build_windows i686 --target deliverables
if [ "$TQ_TEST_ARCH" = i686 ]; then
  tq_build_windows i686 --target tqdemo
else
  tq_build_windows "$TQ_TEST_ARCH" --target deliverables tqdemo
fi
tq_build "$TQ_BUILD/native" --target tqtestsrv

windir=$(tq_win_dir "$TQ_TEST_ARCH")
exec "$TQ_ROOT/demo/run-demo.sh" "$windir" "$TQ_BUILD/native/testserver/tqtestsrv" "$TQ_TEST_ARCH" \
  "$TQ_BUILD/demo-prefix-$TQ_TEST_ARCH"
