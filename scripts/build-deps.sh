#!/usr/bin/env bash
# Builds OpenSSL and libcurl for MinGW from Debian's source packages into a
# cache folder outside the checkout, keyed by their versions and by how they
# are configured. A cache that is already complete is reused as it stands.
#   usage: scripts/build-deps.sh            prints the prefix on stdout
#   TQ_DEPS_CACHE overrides the cache root (default ~/.cache/quillet-deps)
#   TQ_JOBS sets the parallel jobs (default: the number of processors)
#   first argument: target architecture, i686 (default) or x86_64
set -euo pipefail

arch=${1:-i686}
# OpenSSL is built with its assembly on both targets. For i686 two of its
# generated assembly files do not assemble for COFF as they come, and are
# mended before the build (ossl_fixes, part of the cache key):
#   x86cpuid: an ELF-only ".hidden" line written for every target (the
#     generator writes it itself where the format has it);
#   DES: its x86 assembly calls through the GOT and PLT, which COFF cannot
#     express, so DES is built from its C sources. It serves only 3DES in
#     PKCS#12 files, never a TLS connection.
# The x86_64 libraries serve only the tests and the demo where 32-bit
# programs cannot run: they compile at -O1, about a quarter less compile
# time than OpenSSL's -O3 (its assembly, where TLS and RSA spend their time,
# is the same). The i686 deliverables keep OpenSSL's own level and -O2 for
# libcurl.
opt_c=()
case "$arch" in
  i686)
    ossl_target=mingw
    ossl_fixes=(
      'crypto/x86cpuid.pl:/^push(@out, "\.hidden OPENSSL_ia32cap_P\\n");$/d'
      'crypto/des/build.info:s/^\(  \$DESASM_x86=\).*/\1/'
    ) ;;
  x86_64) ossl_target=mingw64; ossl_fixes=(); opt_c=(-O1) ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac

cache_root=${TQ_DEPS_CACHE:-$HOME/.cache/quillet-deps}
jobs=${TQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cross=$arch-w64-mingw32

# OpenSSL with what the engine and libcurl use, and nothing else: TLS 1.2
# and 1.3 client and server contexts (ECDHE on P-256, DHE, AES-GCM,
# ChaCha20-Poly1305), RSA key generation, X.509 and its verification, PEM
# and PKCS#12 (AES, 3DES, SHA-1/2 MACs), MD5, SHA-512 and the random
# generator. No configuration file is read (no-autoload-config), no engine
# or provider module is loaded (no-engine, no-dso) and nothing prompts on a
# console (no-ui-console).
ossl_opts=(
  no-shared no-tests no-autoload-config no-engine no-dso no-legacy no-ui-console
  no-comp no-ct no-cms no-ts no-ocsp no-srp no-cmp no-dtls no-srtp no-nextprotoneg
  no-ssl-trace no-tls1 no-tls1_1 no-dsa no-ec2m no-gost no-sm2 no-sm3 no-sm4
  no-aria no-bf no-camellia no-cast no-idea no-seed no-rc2 no-rc4 no-md4 no-mdc2
  no-rmd160 no-whirlpool no-blake2 no-siphash no-siv no-ocb no-scrypt
)
# The folders that OpenSSL would read its configuration, trust roots and
# modules from are compiled in. The engine reads none of them, and the path
# given names no folder that could exist: "|" is not allowed in a Windows
# file name, so nobody can plant files there.
ossl_nodir='/|no-openssl-dir|'

# libcurl for HTTPS with the easy, share and mime interfaces only. It is
# built with its own makefile for Windows (lib/Makefile.mk, settings from
# lib/config-win32.h), which needs no configure run: configure's hundreds
# of checks cost more than compiling the library. Its "-ssl" setting also
# keeps libcurl from asking OpenSSL to load a configuration file.
curl_cfg=-ssl-ipv6
curl_defs=(-DCURL_STATICLIB)
for f in ALTSVC COOKIES CRYPTO_AUTH DICT DOH FILE FTP GETOPTIONS GOPHER HEADERS_API HSTS \
    HTTP_AUTH IMAP LDAP LDAPS MQTT NETRC NTLM PARSEDATE POP3 PROGRESS_METER PROXY RTSP \
    SHUFFLE_DNS SMB SMTP TELNET TFTP; do
  curl_defs+=("-DCURL_DISABLE_$f")
done

# The cache key: how the libraries are built (bump recipe when the steps
# below change). Caches of other keys are left alone.
recipe=3
key=$(printf '%s\n' "$recipe" "$ossl_target" "${ossl_fixes[@]}" "${ossl_opts[@]}" "${opt_c[@]}" "$ossl_nodir" "$curl_cfg" \
    "${curl_defs[@]}" |
  sha256sum | cut -c1-12)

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

# A complete cache of this key is reused without asking apt.
for done_mark in "$cache_root/$arch"/*_"$key"/.complete; do
  if [ -f "$done_mark" ]; then echo "${done_mark%/.complete}"; exit 0; fi
done
ensure_deb_src

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
chmod 755 "$work"
ossl_ver=$(fetch_source openssl)
curl_ver=$(fetch_source curl)
prefix="$cache_root/$arch/openssl-${ossl_ver}_curl-${curl_ver}_$key"
mkdir -p "$prefix"
log "building for $arch: openssl=$ossl_ver curl=$curl_ver"
for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >&2; done

log "building OpenSSL"
(
  cd openssl-*/
  for fix in "${ossl_fixes[@]}"; do
    file=${fix%%:*}
    cp "$file" "$file.orig"
    sed -i -e "${fix#*:}" "$file"
    if cmp -s "$file" "$file.orig"; then log "$file: the mend did not apply"; exit 1; fi
  done
  ./Configure $ossl_target "${ossl_opts[@]}" "${opt_c[@]}" --openssldir="$ossl_nodir" \
    --cross-compile-prefix=${cross}- --prefix="$prefix" --libdir=lib >&2
  # The two libraries and their headers only: OpenSSL's own build_libs and
  # install_dev also make the command-line programs' helper library.
  make -j"$jobs" build_generated >&2
  make -j"$jobs" libcrypto.a libssl.a ENGINESDIR="$ossl_nodir" MODULESDIR="$ossl_nodir" >&2
  install -d "$prefix/include/openssl" "$prefix/lib"
  install -m 644 include/openssl/*.h "$prefix/include/openssl/"
  install -m 644 libcrypto.a libssl.a "$prefix/lib/"
)

log "building libcurl"
(
  cd curl-*/
  mkdir -p "lib/$cross"
  CFLAGS=${opt_c[0]:--O2} CPPFLAGS="${curl_defs[*]}" make -C lib -f Makefile.mk -j"$jobs" CROSSPREFIX=${cross}- \
    TRIPLET=$cross CFG=$curl_cfg OPENSSL_PATH="$prefix" libcurl.a >&2
  install -d "$prefix/include/curl" "$prefix/lib/pkgconfig"
  install -m 644 include/curl/*.h "$prefix/include/curl/"
  install -m 644 lib/libcurl.a "$prefix/lib/"
  cat > "$prefix/lib/pkgconfig/libcurl.pc" <<EOF
prefix=$prefix
Name: libcurl
Description: libcurl for HTTPS (static)
Version: ${curl_ver%%-*}
Cflags: -I\${prefix}/include -DCURL_STATICLIB
Libs: -L\${prefix}/lib -lcurl -lssl -lcrypto -lws2_32 -lcrypt32 -lbcrypt
EOF
)

touch "$prefix/.complete"
log "done: $prefix"
echo "$prefix"
