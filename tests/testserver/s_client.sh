#!/usr/bin/env bash
# s_client.sh SERVER WORKDIR
# Starts the test server on free ports and talks to it with openssl s_client
# over TLS 1.2 and 1.3 (with a client certificate): each run sends one
# request and then a bad one, which the server answers and closes on.
set -euo pipefail
server=$1; work=$2
rm -rf "$work"; mkdir -p "$work"
"$server" --port -1 --tls-port 0 --control-port 0 >"$work/ready" 2>"$work/server.log" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/ready" && break; sleep 0.1; done
tls=$(sed -n 's/.* tls=\([0-9]*\).*/\1/p' "$work/ready")
control=$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$work/ready")
[ -n "$tls" ] || { echo "server did not start"; cat "$work/server.log"; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/C=US/CN=s_client test" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

for version in -tls1_2 -tls1_3; do
  printf 'POST /nosuch HTTP/1.0\r\n\r\n&ntag=193&cmd=0&val=42&type=10\r\nBYE\r\n' |
    timeout 20 openssl s_client -quiet "$version" -connect "127.0.0.1:$tls" \
      -cert "$work/cert.pem" -key "$work/key.pem" >"$work/out$version" 2>"$work/err$version" || true
  if ! grep -q 'HTTP/1.0 200 OK' "$work/out$version" || ! grep -q 'HTTP/1.0 400' "$work/out$version"; then
    echo "FAIL $version: no replies"; cat "$work/err$version" "$work/server.log"; exit 1
  fi
  # The reply echoes tag 193 ("42") and carries the catch-all's result.
  if ! grep -qa '42' "$work/out$version" || ! grep -qa '53744' "$work/out$version"; then
    echo "FAIL $version: reply without 193/194"; od -c "$work/out$version" | head; exit 1
  fi
  echo "ok $version"
done

# The control channel saw both sessions and their client certificate.
exec 3<>"/dev/tcp/127.0.0.1/$control"
echo sessions >&3
read -r answer <&3
exec 3>&-
count=$(grep -o '"client_cert":"/C=US/CN=s_client test"' <<<"$answer" | wc -l)
if [ "$count" != 2 ]; then echo "FAIL: sessions: $answer"; exit 1; fi
echo "ok client certificates recorded"
