# Shared settings of the README's commands; sourced, not run.
TQ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TQ_BUILD=${TQ_BUILD:-$TQ_ROOT/build}
TQ_JOBS=${TQ_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Whether this machine runs 32-bit programs (and so the 32-bit Wine loader).
tq_runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1 && [ -x /usr/lib/wine/wine ]; }

# The Windows architecture whose programs the tests run under Wine: i686
# where 32-bit programs run, else x86_64. Decided by tq_pick_arch after
# scripts/setup.sh has installed Wine (before that the 32-bit loader is
# missing even where it would run). TQ_TEST_ARCH=x86_64 in the environment
# runs the x86_64 arrangement on a machine that could run i686 as well.
tq_pick_arch() {
  case "${TQ_TEST_ARCH:-}" in
    x86_64) ;;
    i686) tq_runs_32bit || { echo "TQ_TEST_ARCH=i686: this machine runs no 32-bit programs" >&2; return 1; } ;;
    "") if tq_runs_32bit; then TQ_TEST_ARCH=i686; else TQ_TEST_ARCH=x86_64; fi ;;
    *) echo "TQ_TEST_ARCH must be i686 or x86_64, not $TQ_TEST_ARCH" >&2; return 1 ;;
  esac
  export TQ_TEST_ARCH
}

# Every tree compiles through ccache, with paths taken relative to the
# checkout, so that another clone (CI's) reuses what this one compiled.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$TQ_ROOT
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
# The test programs reuse one precompiled header per tree; ccache caches
# such compiles only when told to hash the header's content, not its time.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# On a miss ccache takes the headers a source read from the compiler's own
# dependency file (-MD, which every tree's Ninja rules pass) instead of
# running the preprocessor a second time to hash its output: with the
# Windows headers that second pass cost a quarter of a client unit's
# compile, and a fresh clone with an empty cache misses on every file.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
tq_launcher() {
  command -v ccache >/dev/null 2>&1 || return 0
  echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
}
tq_win_dir() { if [ "$1" = i686 ]; then echo "$TQ_BUILD/win32"; else echo "$TQ_BUILD/win64"; fi; }

# Configures and builds one tree: tq_build DIR [cmake args...] [--target
# targets...]; without --target it builds everything.
tq_build() {
  local dir=$1; shift
  local conf=() build=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then build=("$@"); break; fi
    conf+=("$1"); shift
  done
  # shellcheck disable=SC2046
  cmake -S "$TQ_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(tq_launcher) "${conf[@]}" >/dev/null
  cmake --build "$dir" -j "$TQ_JOBS" "${build[@]}"
}

# Builds the Windows tree of one architecture with its dependencies; its
# over-the-wire tests use the native tree's test server. The tree whose
# programs this machine does not run holds the deliverables only.
# tq_build_windows ARCH [--target targets...]
tq_build_windows() {
  local arch=$1 deps tests=ON; shift
  [ "$arch" = "$TQ_TEST_ARCH" ] || tests=OFF
  deps=$(TQ_JOBS=$TQ_JOBS "$TQ_ROOT/scripts/build-deps.sh" "$arch")
  tq_build "$(tq_win_dir "$arch")" -DCMAKE_TOOLCHAIN_FILE="$TQ_ROOT/cmake/toolchain-mingw.cmake" \
    -DTQ_WIN_ARCH="$arch" -DTQ_DEPS_PREFIX="$deps" -DTQ_NATIVE_BUILD_DIR="$TQ_BUILD/native" \
    -DTQ_TESTS=$tests "$@"
}

# tq_timed NAME COMMAND...: runs COMMAND; when TQ_TIMES names a file, appends
# "NAME wall user sys" (seconds, with every child process) to it.
tq_timed() {
  local name=$1; shift
  if [ -z "${TQ_TIMES:-}" ]; then "$@"; return; fi
  local TIMEFORMAT="$name %R %U %S"
  { time "$@" 2>&3; } 3>&2 2>>"$TQ_TIMES"
}

# Prints the file of tq_timed as a table.
tq_print_times() {
  awk '{ printf "[time] %-11s wall %5.0fs  cpu %5.0fs\n", $1, $2, $3 + $4; c += $3 + $4 }
       END { printf "[time] %-11s            cpu %5.0fs\n", "all", c }' "$1" >&2
}
