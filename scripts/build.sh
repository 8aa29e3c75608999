#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). VTX52_SANITIZE=1 makes a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VTX52_SANITIZE:-0}" = "1" ]; then
  dir=${BUILD_DIR:-build-asan}
  flags=(-DCMAKE_BUILD_TYPE=Debug -DVTX52_SANITIZE=ON -DVTX52_BENCH=OFF)
else
  dir=${BUILD_DIR:-build}
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
