#!/usr/bin/env bash
# The load table: 200, 1,000 and 2,000 clients at 2 and 20 quotes/s per product, then a
# storm of 1,000 logins while 1,000 clients are logged in, then the chart floods. Usage: run_load.sh [BUILD_DIR] [DATA_DIR]
set -euo pipefail
BUILD=${1:-build}
DATA=${2:-/tmp/quorvel-load}
LOAD="$BUILD/bench/load/bench_load"
SIM=${SIM:-$BUILD/sim/quorvel-sim}
SECONDS_EACH=${SECONDS_EACH:-20}
first=1
for n in 200 1000 2000; do
  for rate in 2 20; do
    "$LOAD" --sim "$SIM" --data "$DATA" --clients "$n" --rate "$rate" --seconds "$SECONDS_EACH" | \
      if [ $first = 1 ]; then cat; else grep -v '^| clients'; fi
    first=0
  done
done
"$LOAD" --sim "$SIM" --data "$DATA" --clients 1000 --storm 1000 --rate 2 --seconds "$SECONDS_EACH" | grep -v '^| clients'
# One and ten clients pipelining charts and history within their budget, one without a budget,
# while 200 clients take quotes.
for args in "--chart-flood 1" "--chart-flood 10" "--chart-flood 1 --budget 0"; do
  "$LOAD" --sim "$SIM" --data "$DATA" --clients 200 --rate 2 --seconds "$SECONDS_EACH" $args
done
