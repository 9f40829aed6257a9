# Shared settings of the README's commands; sourced, not run.
TQ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TQ_BUILD=${TQ_BUILD:-$TQ_ROOT/build}
TQ_JOBS=$(nproc 2>/dev/null || echo 2)

# Whether this machine runs 32-bit programs (and so the 32-bit Wine loader).
tq_runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1 && [ -x /usr/lib/wine/wine ]; }

# The Windows architecture whose programs the tests run under Wine.
if tq_runs_32bit; then TQ_TEST_ARCH=i686; else TQ_TEST_ARCH=x86_64; fi
tq_win_dir() { if [ "$1" = i686 ]; then echo "$TQ_BUILD/win32"; else echo "$TQ_BUILD/win64"; fi; }

# Configures and builds one tree: tq_build DIR [cmake args...]
tq_build() {
  local dir=$1; shift
  cmake -S "$TQ_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$TQ_JOBS"
}

# Builds the Windows tree of one architecture with its dependencies; its
# over-the-wire tests use the native tree's test server.
tq_build_windows() {
  local arch=$1 deps
  deps=$("$TQ_ROOT/scripts/build-deps.sh" "$arch")
  tq_build "$(tq_win_dir "$arch")" -DCMAKE_TOOLCHAIN_FILE="$TQ_ROOT/cmake/toolchain-mingw.cmake" \
    -DTQ_WIN_ARCH="$arch" -DTQ_DEPS_PREFIX="$deps" -DTQ_NATIVE_BUILD_DIR="$TQ_BUILD/native"
}
