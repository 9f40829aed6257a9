#!/usr/bin/env bash
# testsrv-fixture.sh start DIR SERVER [ca] [SERVER-ARGS...] | stop DIR
#                   | renew DIR KEY
# Starts the test server on free loopback ports for a test fixture and waits
# for its ready line (DIR/ready), or stops the server it started (DIR/pid).
# With "ca" it first makes a small CA (DIR/ca.pem) and a server certificate
# for "localhost" signed by it, which the server presents over TLS. Further
# arguments go to the server (e.g. --users FILE).
# "renew" is called by each test of the fixture before it runs (KEY names
# the test): a test that runs again after failing (CTest's --repeat) would
# meet the users, lists and log its first run left, so the server it alone
# has used is started again, as it was started first. A server that other
# tests use too is left alone.
set -euo pipefail
verb=$1; dir=$2
case "$verb" in
  start)
    server=$3
    shift 3
    args=$(printf '%q ' "$server" "$@")
    withCa=; if [ "${1:-}" = ca ]; then withCa=1; shift; fi
    [ -x "$server" ] || { echo "no test server at $server"; exit 1; }
    rm -rf "$dir"; mkdir -p "$dir"
    printf '%s\n' "$args" >"$dir/args"
    certargs=()
    if [ -n "$withCa" ]; then
      (cd "$dir"
       openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=tq-test-ca \
         -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign 2>/dev/null
       openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null
       printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' >server.ext
       openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out server.pem \
         -extfile server.ext 2>/dev/null) || { echo "could not make the test certificates"; exit 1; }
      certargs=(--cert "$dir/server.pem" --key "$dir/server.key")
    fi
    "$server" --port 0 --tls-port 0 --control-port 0 "${certargs[@]}" "$@" >"$dir/ready" 2>"$dir/server.log" </dev/null &
    echo $! >"$dir/pid"
    for _ in $(seq 200); do
      grep -q '^ready' "$dir/ready" && { cat "$dir/ready"; exit 0; }
      kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
      sleep 0.05
    done
    echo "test server did not start"; cat "$dir/server.log"; exit 1 ;;
  stop)
    [ -f "$dir/pid" ] || exit 0
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/pid" ;;
  renew)
    key=$3
    [ -f "$dir/args" ] || exit 0
    exec 9>"$dir.renew"
    flock 9
    if [ -f "$dir/used" ] && [ "$(sort -u "$dir/used")" = "$key" ]; then
      eval "set -- $(cat "$dir/args")"
      "$0" stop "$dir" 9>&-
      "$0" start "$dir" "$@" >/dev/null 9>&- || { echo "the test server did not start again" >&2; exit 1; }
    fi
    printf '%s\n' "$key" >>"$dir/used" ;;
  *) echo "usage: $0 start DIR SERVER [ca] [ARGS...] | stop DIR | renew DIR KEY"; exit 2 ;;
esac
