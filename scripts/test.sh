#!/usr/bin/env bash
# Configure, build and run every test. Set QUORVEL_CI=1 for warnings-as-errors and sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
EXTRA=()
if [ "${QUORVEL_CI:-0}" = "1" ]; then
  EXTRA+=(-DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_STRICT_TESTS=ON)
  BUILD_DIR=${BUILD_DIR_CI:-build-ci}
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
