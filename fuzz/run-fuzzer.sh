#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEED_DIR WORK_DIR SECONDS
# Fuzzes for the given time, starting from the seed corpus (if any) in a
# scratch copy, so the checkout is never written to.
set -euo pipefail
fuzzer=$1; seeds=$2; work=$3; seconds=$4
rm -rf "$work"; mkdir -p "$work"
[ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$work"
