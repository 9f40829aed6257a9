# Sourced: tq_xvfb_start [SCREEN] starts a virtual X server on a display
# number that it picks itself (free at that moment: two servers started side
# by side never get the same one) and waits until it accepts connections.
# It sets XVFB_PID and XVFB_DISPLAY (the number), or fails.
tq_xvfb_start() {
  local f
  f=$(mktemp "${TMPDIR:-/tmp}/xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$f" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 300); do
    [ -s "$f" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  XVFB_DISPLAY=$(tr -d '\n' < "$f")
  rm -f "$f"
  [ -n "$XVFB_DISPLAY" ] || { echo "Xvfb did not start" >&2; return 1; }
}
