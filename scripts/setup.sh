#!/usr/bin/env bash
# Installs what the builds, the tests and the demo need on a fresh Debian
# machine. Safe to run again: it installs only what is missing.
set -euo pipefail
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

pkgs=(
  cmake ninja-build ccache g++ make perl pkg-config dpkg-dev python3
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev openssl libssl-dev libcurl4-openssl-dev curl
  wine wine64 libwine-dev xvfb xauth
  # LLVM's linker for the native test trees (CMakeLists.txt).
  lld
  # The fonts Wine draws captions, their buttons and its dialogs with.
  fonts-wine
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}" >&2
  $SUDO apt-get update -q >&2
  updated=1
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# 32-bit Windows programs need the 32-bit Wine loader, which only runs where
# the kernel executes 32-bit Linux programs. Where it cannot, the tests run a
# 64-bit Windows build of the same code under wine64 (see README).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  updated=0
fi
if ! dpkg-query -W -f='${Status}' libc6:i386 2>/dev/null | grep -q 'install ok installed'; then
  [ $updated = 1 ] || $SUDO apt-get update -q >&2
  updated=1
  $SUDO apt-get install -y -q --no-install-recommends libc6:i386 >&2
fi
if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    [ $updated = 1 ] || $SUDO apt-get update -q >&2
    $SUDO apt-get install -y -q --no-install-recommends wine32:i386 >&2
  fi
fi
