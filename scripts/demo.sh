#!/usr/bin/env bash
set -euo pipefail
echo "demo: not yet available (the simulator and the client are still being built)"
