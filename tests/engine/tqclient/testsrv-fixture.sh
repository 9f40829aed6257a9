#!/usr/bin/env bash
# testsrv-fixture.sh start DIR SERVER | stop DIR
# Starts the test server on free loopback ports for a test fixture and waits
# for its ready line (DIR/ready), or stops the server it started (DIR/pid).
set -euo pipefail
verb=$1; dir=$2
case "$verb" in
  start)
    server=$3
    [ -x "$server" ] || { echo "no test server at $server"; exit 1; }
    rm -rf "$dir"; mkdir -p "$dir"
    "$server" --port 0 --tls-port 0 --control-port 0 >"$dir/ready" 2>"$dir/server.log" </dev/null &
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
  *) echo "usage: $0 start DIR SERVER | stop DIR"; exit 2 ;;
esac
