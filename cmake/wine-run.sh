#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the build tree's own
# prefix: wine-run.sh PREFIX LOADER PROGRAM [ARGS...]
prefix=$1; loader=$2; shift 2

# Desktops (cmake/wine-desktops.sh): desktop K is the K-th display of
# TQ_DISPLAYS with, past the first, a prefix of its own (PREFIX-K), so that
# windowed programs on two desktops share no foreground window, keyboard
# focus or clipboard. The other programs run on desktop 0.
desktop_prefix() { if [ "$1" = 0 ]; then echo "$prefix"; else echo "$prefix-$1"; fi; }
read -r -a displays <<< "${TQ_DISPLAYS:-}"
if [ -n "${TQ_EVERY_DESKTOP:-}" ]; then
  # Registrations and their removal, done in the prefix of every desktop,
  # side by side; the first failure is the result.
  unset TQ_EVERY_DESKTOP
  pids=()
  for k in $(seq 0 $((${#displays[@]} - 1))); do
    DISPLAY=:${displays[$k]} "$0" "$(desktop_prefix "$k")" "$loader" "$@" & pids+=($!)
  done
  [ ${#pids[@]} -gt 0 ] || { "$0" "$prefix" "$loader" "$@"; exit; }
  rc=0
  for p in "${pids[@]}"; do wait "$p" || { r=$?; [ $rc != 0 ] || rc=$r; }; done
  exit $rc
fi
case "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" in
  id:*)
    # CTest handed this windowed test a desktop of its own.
    k=${CTEST_RESOURCE_GROUP_0_DESKTOPS#id:}; k=${k%%,*}
    [ -n "${displays[$k]:-}" ] || { echo "wine-run.sh: desktop $k has no display in TQ_DISPLAYS" >&2; exit 1; }
    export DISPLAY=:${displays[$k]}
    prefix=$(desktop_prefix "$k") ;;
esac
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
case "$loader" in
  *wine64) export WINEARCH=win64 ;;
  *) export WINEARCH=win32 ;;
esac
# One program creates the prefix, and the others wait until it is done
# (the file "made", written last: Wine writes its registry files only when
# its server saves them). Wine's server and system programs, which stay
# after the creation, must not inherit the lock, or the others would wait
# for them to end. Top-level windows stay unmanaged: under Xvfb there is no
# window manager, and hiding a managed window would wait two seconds for one.
# The prefix is made by an update run: "wineboot -i" on a new prefix
# starts a second service manager beside the one that making the prefix
# started, and a service (RpcSs among them) started by one reports to the
# other, so that COM waits 3 and 10 s for RpcSs and its local servers fail.
# Wine links the user's Desktop, Documents, Downloads and the like to the
# Unix home, which every prefix (every desktop's, every tree's) would then
# share: files the programs put there (the conversation trace "imcwin.log",
# downloads) would meet those of tests running beside them. They become
# folders of the prefix's own.
own_folders() {
  local d
  for d in "$prefix"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do
    if [ -L "$d" ]; then rm -f "$d" && mkdir -p "$d" || return 1; fi
  done
}
if [ ! -f "$prefix/made" ]; then
  mkdir -p "$prefix"
  ( flock 9; [ -f "$prefix/made" ] || { "$loader" wineboot -u >/dev/null 2>&1 9>&- &&
    "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 9>&- &&
    own_folders && : > "$prefix/made"; } ) 9>"$prefix.lock"
fi
# Wine draws captions, their buttons and its dialogs with fonts of its own
# (Debian's fonts-wine), which this Wine takes only from the prefix's Fonts
# folder: they are copied there, also into a prefix made before they were
# installed.
wine_fonts=/usr/share/wine/fonts
if [ -f "$wine_fonts/marlett.ttf" ] && [ -d "$prefix/drive_c/windows/Fonts" ] &&
  [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
  cp -n "$wine_fonts"/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
fi
# A test with a test server of its fixture: a run after a failed one gets
# the server as it was first started (tests/support/testsrv-fixture.sh).
case "${TQ_TESTSRV_READY:-}" in
  Z:*/ready)
    work=${TQ_TESTSRV_READY#Z:}
    "$(dirname "$0")/../tests/support/testsrv-fixture.sh" renew "${work%/ready}" \
      "$(printf '%s\n' "${TQ_TEST_PART:-}" "$@" | md5sum | cut -c1-16)" || exit 1 ;;
esac
# Run by CTest without desktops to hand out (by hand), windowed tests
# (TQ_DESKTOP) take turns on the one desktop there is. The lock is this
# script's: the programs that Wine starts and that outlive the test (its
# server among them) must not inherit it.
if [ -n "${TQ_DESKTOP:-}" ] && [ -z "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" ]; then
  exec 8>"$prefix.desktop"
  flock 8
fi
# The first program of a prefix starts Wine's server and its system programs
# (services, the desktop), and they inherit its output: were that the test
# runner's pipe, the runner would wait for them (they outlive the program)
# long after the program ended. So the program writes to files, and readers
# that end with the program pass them on as they grow.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
trap 'kill "$pid" 2>/dev/null' INT TERM HUP
"$loader" "$@" >"$out" 2>"$err" 8>&- &
pid=$!
tail -s 0.1 -n +1 --pid="$pid" -f "$out" &
readers=$!
tail -s 0.1 -n +1 --pid="$pid" -f "$err" >&2 &
readers="$readers $!"
rc=0
wait "$pid" || rc=$?
# A signal ends the first wait early; the program's own status follows.
while kill -0 "$pid" 2>/dev/null; do wait "$pid" && rc=0 || rc=$?; done
# shellcheck disable=SC2086
wait $readers 2>/dev/null || true
exit "$rc"
