#!/bin/sh
# Runs a script with Wine's cscript and passes when its last printed line is
# the script's success line (Wine's cscript exits 0 even on uncaught errors):
#   cscript.sh SCRIPT SUCCESS-LINE WINE-RUN PREFIX LOADER
script=$1 want=$2
shift 2
win="Z:$(printf '%s' "$script" | tr / '\\')"
out=$("$@" cscript //nologo "$win" 2>&1)
printf '%s\n' "$out"
last=$(printf '%s\n' "$out" | tr -d '\r' | sed '/^[[:space:]]*$/d' | tail -n 1)
[ "$last" = "$want" ]
