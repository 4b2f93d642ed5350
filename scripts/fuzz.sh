#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipped"; exit 0
fi
if [ ! -f fuzz/CMakeLists.txt ]; then
  echo "fuzz: no targets yet"; exit 0
fi

cmake -S . -B fuzz-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_BENCH=OFF
cmake --build fuzz-build --parallel "$(nproc)" --target fuzz_targets

for target in fuzz-build/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  "$target" -write_seeds="$corpus" 2>/dev/null || true   # targets write their own seeds of valid packets
  echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
  "$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
done
