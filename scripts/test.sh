#!/usr/bin/env bash
# Runs every test of both builds: the native build (sanitizers) and the
# Windows build under Wine. Before the tests it prints what each step took
# (wall and CPU seconds); then CTest's summary line, and where the i686
# deliverables were built beside the tests, the steps' times once more.
set -euo pipefail
source "$(dirname "$0")/env.sh"
mkdir -p "$TQ_BUILD"
export TQ_TIMES=$TQ_BUILD/times.txt
: > "$TQ_TIMES"

tq_timed packages "$TQ_ROOT/scripts/setup.sh"
tq_pick_arch
echo "[test] Windows tests run the $TQ_TEST_ARCH build" >&2

# The deliverables are always built for i686; where 32-bit programs cannot
# run, the tests run the x86_64 build of the same sources, and the i686 tree
# holds the deliverables only.
# windows_tree ARCH [--target targets...]
windows_tree() {
  local arch=$1; shift
  tq_timed "deps-$arch" "$TQ_ROOT/scripts/build-deps.sh" "$arch" >/dev/null
  tq_timed "$(basename "$(tq_win_dir "$arch")")" tq_build_windows "$arch" "$@"
}
# One lane: the Windows tree that is tested, with its dependencies. An
# x86_64 tree, which only tests use, compiles lean (see CMakeLists.txt).
windows_lane() { windows_tree "$TQ_TEST_ARCH" -DTQ_LEAN_TESTS=ON; }
# The other: the native tree (ASan, UBSan; the test server the Windows tests
# talk to), the programs that run threads again under ThreadSanitizer, and
# the fuzz targets.
native_lane() {
  tq_timed native tq_build "$TQ_BUILD/native"
  tq_timed tsan tq_build "$TQ_BUILD/tsan" -DTQ_TSAN=ON
  tq_timed fuzz tq_build "$TQ_BUILD/fuzz" -DTQ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

# The two lanes run side by side, each with TQ_JOBS jobs, so that the
# single-threaded steps of one (configure scripts, links) overlap the
# compiles of the other. Each line of output names its lane.
lane() {
  local name=$1; shift
  "$@" 2>&1 | sed -u "s/^/[$name] /"
}
started=$SECONDS
lane windows windows_lane & windows_pid=$!
lane native native_lane & native_pid=$!
ok=1
wait $windows_pid || ok=0
wait $native_pid || ok=0
echo "lanes $((SECONDS - started)) 0 0" >> "$TQ_TIMES"
tq_print_times "$TQ_TIMES"
[ $ok = 1 ] || { echo "build failed" >&2; exit 1; }

# Where the i686 tree is not the tested one it holds the deliverables (with
# their stand-ins, not the demo programs) and no test waits for it: it builds
# beside the tests, which mostly wait on sockets, servers and windows, at the
# lowest priority (so it takes what the tests leave, and all of the machine
# once they end). Its log is shown when it fails.
deliverables_pid=
if [ "$TQ_TEST_ARCH" != i686 ]; then
  (
    renice -n 19 "$BASHPID" >/dev/null
    windows_tree i686 --target deliverables tqau TQCB32
  ) >"$TQ_BUILD/deliverables.log" 2>&1 &
  deliverables_pid=$!
fi

windir=$(basename "$(tq_win_dir "$TQ_TEST_ARCH")")
printf 'subdirs("native" "tsan" "fuzz" "%s")\n' "$windir" > "$TQ_BUILD/CTestTestfile.cmake"
# Most tests spend their time waiting (on sockets, servers, Wine), so twice
# as many run at once as there are build jobs (TQ_TEST_JOBS). Tests that a
# tree leaves out are labelled "unbuilt" (see cmake/TqTesting.cmake). The
# windowed tests run on TQ_DESKTOPS virtual desktops, one test on each at a
# time (cmake/wine-desktops.sh): 4, or 3 on fewer than four build jobs,
# where more windowed programs at once would only wait for the processor.
# A test without a time limit of its own gets 900 s (--timeout), so that one
# that hangs (a fixture's registration waiting on a message box, say) fails
# on its own instead of holding up the whole run. A test that fails runs once
# more (--repeat until-pass:2): a Windows test program has been seen to end
# at its start under Wine, rarely, without a word. The failed run and its
# output stay in the log.
rc=0
desktops=${TQ_DESKTOPS:-$((TQ_JOBS >= 4 ? 4 : 3))}
(cd "$TQ_BUILD" && "$TQ_ROOT/cmake/wine-desktops.sh" "$desktops" \
  -j "${TQ_TEST_JOBS:-$((TQ_JOBS * 2))}" --timeout 900 --repeat until-pass:2 -LE unbuilt --output-on-failure) || rc=$?
if [ -n "$deliverables_pid" ]; then
  if wait "$deliverables_pid"; then
    echo "[test] the i686 deliverables are built" >&2
  else
    tail -n 60 "$TQ_BUILD/deliverables.log" >&2
    echo "[test] the i686 deliverables did not build (log: $TQ_BUILD/deliverables.log)" >&2
    rc=1
  fi
  tq_print_times "$TQ_TIMES"
fi
exit $rc
