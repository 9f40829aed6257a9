#!/bin/sh
# Runs tqdemo as the main job does: demo-test.sh WORK TQDEMO RUNNER PREFIX LOADER
# (the server's ready file and certificate are in WORK/../testsrv).
set -e
work=$1; demo=$2; shift 2
server=$(dirname "$work")/testsrv
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$work"
mkdir -p "$work/downloads"
printf 'A small file from Alice to Bob.\n' > "$work/hello.txt"
"$@" "$demo" "$(winpath "$server/ready")" "$(winpath "$server/server.pem")" "$(winpath "$work/hello.txt")" \
  "$(winpath "$work/downloads")"
