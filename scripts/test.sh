#!/usr/bin/env bash
# Runs every test of both builds: the native build (sanitizers) and the
# Windows build under Wine. Ends with CTest's summary line.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$TQ_ROOT/scripts/setup.sh"

# Native first: the Windows tests talk to its test server. The deliverables
# are always built for i686; where 32-bit programs cannot run, the tests run
# the x86_64 build of the same sources.
tq_build "$TQ_BUILD/native"
tq_build_windows i686
[ "$TQ_TEST_ARCH" = i686 ] || tq_build_windows "$TQ_TEST_ARCH"
# The same native tests under ThreadSanitizer.
tq_build "$TQ_BUILD/tsan" -DTQ_TSAN=ON
tq_build "$TQ_BUILD/fuzz" -DTQ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

windir=$(basename "$(tq_win_dir "$TQ_TEST_ARCH")")
printf 'subdirs("native" "tsan" "fuzz" "%s")\n' "$windir" > "$TQ_BUILD/CTestTestfile.cmake"
cd "$TQ_BUILD"
exec xvfb-run -a ctest -j "$TQ_JOBS" --output-on-failure
