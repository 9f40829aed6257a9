#!/usr/bin/env bash
# Builds OpenSSL and libcurl for i686 MinGW from Debian's source packages into
# a cache folder outside the checkout, keyed by their versions. A cache that is
# already complete is reused as it stands.
#   usage: scripts/build-deps.sh            prints the prefix on stdout
#   TQ_DEPS_CACHE overrides the cache root (default ~/.cache/quillet-deps)
#   first argument: target architecture, i686 (default) or x86_64
set -euo pipefail

arch=${1:-i686}
case "$arch" in
  i686) ossl_target="mingw no-asm" ;;   # its perlasm output does not assemble for COFF
  x86_64) ossl_target=mingw64 ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac

cache_root=${TQ_DEPS_CACHE:-$HOME/.cache/quillet-deps}
jobs=$(nproc 2>/dev/null || echo 2)
cross=$arch-w64-mingw32

log() { printf '[deps] %s\n' "$*" >&2; }

ensure_deb_src() {
  if ! apt-get source --print-uris openssl >/dev/null 2>&1; then
    log "adding deb-src entries"
    local f=/etc/apt/sources.list.d/quillet-src.sources
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$f" 2>/dev/null ||
      { . /etc/os-release; printf 'deb-src http://deb.debian.org/debian %s main\n' "$VERSION_CODENAME" > /etc/apt/sources.list.d/quillet-src.list; }
    apt-get update -q >&2
  fi
}

src_versions() { apt-cache showsrc "$1" | awk '/^Version:/{print $2}' | sort -Vr | uniq; }

# The newest version whose source can actually be fetched (a security
# update's source is sometimes not on the mirror yet).
fetch_source() {
  local pkg=$1 v
  for v in $(src_versions "$pkg"); do
    if apt-get source --download-only "$pkg=$v" >&2; then echo "$v"; return 0; fi
  done
  return 1
}

# One build per architecture at a time; a second caller waits and reuses it.
mkdir -p "$cache_root"
exec 9>"$cache_root/$arch.lock"
flock 9

# A complete cache for this architecture is reused without asking apt.
for done_mark in "$cache_root/$arch"/*/.complete; do
  if [ -f "$done_mark" ]; then echo "${done_mark%/.complete}"; exit 0; fi
done
ensure_deb_src

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
chmod 755 "$work"
ossl_ver=$(fetch_source openssl)
curl_ver=$(fetch_source curl)
prefix="$cache_root/$arch/openssl-${ossl_ver}_curl-${curl_ver}"
mkdir -p "$prefix"
log "building for $arch: openssl=$ossl_ver curl=$curl_ver"
for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >&2; done

log "building OpenSSL"
(
  cd openssl-*/
  ./Configure $ossl_target no-shared no-tests --cross-compile-prefix=${cross}- \
    --prefix="$prefix" --libdir=lib >&2
  make -j"$jobs" build_libs >&2
  make install_dev >&2
)

log "building libcurl"
(
  cd curl-*/
  [ -x configure ] || autoreconf -fi >&2
  LIBS="-lws2_32 -lcrypt32 -lbcrypt" ./configure --host=$cross --prefix="$prefix" \
    --with-openssl="$prefix" --disable-shared --enable-static \
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
    --disable-tftp --disable-pop3 --disable-imap --disable-smtp --disable-gopher \
    --disable-mqtt --disable-ftp --disable-file --disable-smb --disable-manual \
    --disable-docs --without-libpsl --without-brotli --without-zstd --without-zlib \
    --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 >&2
  make -j"$jobs" -C lib >&2
  make -C lib install >&2
  make -C include install >&2
  install -D -m 644 libcurl.pc "$prefix/lib/pkgconfig/libcurl.pc"
)

touch "$prefix/.complete"
log "done: $prefix"
echo "$prefix"
