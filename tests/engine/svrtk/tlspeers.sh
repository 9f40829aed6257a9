#!/usr/bin/env bash
# Local peers for the socket and TLS tests, on loopback ports the system
# chooses:  tlspeers.sh start|stop DIR
#   DIR/ports      "name port" lines for the tests
#   DIR/NAME.log   what each TLS server printed (client certificate subject)
#   DIR/NAME.keys  each TLS server's key log
set -u
cmd=$1; dir=$2
mkdir -p "$dir"

stop() {
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null
    rm -f "$f"
  done
}

if [ "$cmd" = stop ]; then stop; exit 0; fi
stop
rm -f "$dir"/ports "$dir"/*.log "$dir"/*.keys "$dir"/engine-*.keys

if [ ! -f "$dir/server.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.pem" \
    -subj /CN=localhost -days 3650 >/dev/null 2>&1 || { echo "cannot make the server certificate"; exit 1; }
fi

# name, then s_server options
start_tls() {
  local name=$1; shift
  openssl s_server -accept 127.0.0.1:0 -cert "$dir/server.pem" -key "$dir/server.key" -rev \
    -keylogfile "$dir/$name.keys" "$@" >"$dir/$name.log" 2>&1 </dev/null &
  echo $! >"$dir/$name.pid"
}

start_tls tls12 -tls1_2 -Verify 1
start_tls tls13 -tls1_3 -Verify 1
start_tls old -tls1_1 -cipher DEFAULT@SECLEVEL=0

# A listener whose backlog is full (connects to it never complete), one that
# accepts connections and never speaks, and a closed port: held bound but
# never listening for as long as the peers run, so connects to it are
# refused and no other program can take it (nor can a connect pick it as its
# own local port and reach itself).
python3 - "$dir" >"$dir/py.log" 2>&1 <<'PY' &
import socket, sys, time, os
d = sys.argv[1]
full = socket.socket(); full.bind(("127.0.0.1", 0)); full.listen(0)
fillers = []
for _ in range(3):
    c = socket.socket(); c.setblocking(False)
    try: c.connect(full.getsockname())
    except OSError: pass
    fillers.append(c)
mute = socket.socket(); mute.bind(("127.0.0.1", 0)); mute.listen(64)
held = socket.socket(); held.bind(("127.0.0.1", 0)); closed = held.getsockname()[1]
with open(os.path.join(d, "py.ports.tmp"), "w") as f:
    f.write("full %d\nmute %d\nclosed %d\n" % (full.getsockname()[1], mute.getsockname()[1], closed))
os.rename(os.path.join(d, "py.ports.tmp"), os.path.join(d, "py.ports"))
while True: time.sleep(60)
PY
echo $! >"$dir/py.pid"

# Wait for every server to tell its port.
ports=""
for i in $(seq 1 100); do
  ok=1
  for name in tls12 tls13 old; do
    grep -q '^ACCEPT' "$dir/$name.log" 2>/dev/null || ok=0
  done
  [ -f "$dir/py.ports" ] || ok=0
  [ $ok = 1 ] && break
  sleep 0.1
done
for name in tls12 tls13 old; do
  port=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$dir/$name.log" | head -1)
  [ -n "$port" ] || { echo "$name did not start:"; cat "$dir/$name.log"; stop; exit 1; }
  ports="$ports$name $port"$'\n'
done
[ -f "$dir/py.ports" ] || { echo "the plain listeners did not start"; stop; exit 1; }
printf '%s' "$ports" >"$dir/ports"
cat "$dir/py.ports" >>"$dir/ports"
rm -f "$dir/py.ports"
cat "$dir/ports"
