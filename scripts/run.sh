#!/usr/bin/env bash
# The main job: builds everything and runs the engine probe, which loads
# tqenv2.dll under Wine, calls it and prints what it did.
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
echo "== tqprobe ($TQ_TEST_ARCH) =="
"$TQ_ROOT/cmake/wine-run.sh" "$windir/wineprefix" "$loader" "$windir/bin/tqprobe.exe" \
  "$TQ_ROOT/engine/Win32/tqenv2.def"
