#!/usr/bin/env bash
# Runs the demo: builds if needed, starts quorvel-sim on loopback in the background, then the
# client connected to it; the simulator stops when the client exits. Safe to run again: a
# simulator left behind by an earlier run of this script is stopped first.
#   BUILD_DIR (default build), QUORVEL_SIM_DATA (database folder), QUORVEL_SIM_ARGS (extra options)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
PIDFILE="$BUILD_DIR/quorvel-sim.pid"
SIM_ARGS=(--listen 127.0.0.1 --trading-port 1111)
if [ -n "${QUORVEL_SIM_DATA:-}" ]; then SIM_ARGS+=(--data "$QUORVEL_SIM_DATA"); fi
# shellcheck disable=SC2206
if [ -n "${QUORVEL_SIM_ARGS:-}" ]; then SIM_ARGS+=($QUORVEL_SIM_ARGS); fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" --target quorvel-sim
have_client=0
targets=$(ninja -C "$BUILD_DIR" -t targets all 2>/dev/null || true)
if grep -q '^quorvel:' <<<"$targets"; then
  if cmake --build "$BUILD_DIR" --target quorvel; then have_client=1; else
    echo "demo: the client did not build; the simulator runs alone" >&2
  fi
fi

SIM="$BUILD_DIR/sim/quorvel-sim"
if [ ! -x "$SIM" ]; then echo "demo: quorvel-sim was not built" >&2; exit 1; fi

# Stop a simulator that an earlier run of this script left running.
if [ -f "$PIDFILE" ]; then
  old=$(cat "$PIDFILE" 2>/dev/null || true)
  if [ -n "$old" ] && [ -r "/proc/$old/cmdline" ] && tr '\0' ' ' < "/proc/$old/cmdline" | grep -q quorvel-sim; then
    echo "demo: stopping the simulator of an earlier run (pid $old)"
    kill "$old" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$PIDFILE"
fi

"$SIM" "${SIM_ARGS[@]}" </dev/null &
SIM_PID=$!
echo "$SIM_PID" > "$PIDFILE"
cleanup() {
  if kill -0 "$SIM_PID" 2>/dev/null; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -f "$PIDFILE"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Wait until the trading port answers (or the simulator gave up).
for _ in $(seq 100); do
  if ! kill -0 "$SIM_PID" 2>/dev/null; then echo "demo: the simulator did not start" >&2; exit 1; fi
  if (exec 3<>/dev/tcp/127.0.0.1/1111) 2>/dev/null; then break; fi
  sleep 0.1
done
echo "demo: simulator running (pid $SIM_PID); accounts STUDENT01/student01, TEST01/test01 (see README)"

CLIENT=""
if [ "$have_client" = 1 ] && [ -x "$BUILD_DIR/src/shell/quorvel" ]; then CLIENT="$BUILD_DIR/src/shell/quorvel"; fi
if [ -z "$CLIENT" ]; then
  echo "demo: the client (target quorvel) is not built yet; the simulator keeps running here. Ctrl+C stops it."
  wait "$SIM_PID"
  exit 0
fi

RUN=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null; then
    echo "demo: no display; running the client under xvfb-run"
    RUN=(xvfb-run -a)
  else
    echo "demo: no display and no xvfb-run; the client may not start" >&2
  fi
fi
"${RUN[@]}" "$CLIENT" --login-host 127.0.0.1 --test-host 127.0.0.1 || true
