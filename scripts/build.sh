#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build): the targets named as arguments, or all. VTX52_SANITIZE=1 makes a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan. VTX52_BUILD_TYPE picks
# another build type (RelWithDebInfo for a debugger); Release keeps a fresh machine's first build
# short, as full debug information costs half as much again as the code itself.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VTX52_SANITIZE:-0}" = "1" ]; then
  dir=${BUILD_DIR:-build-asan}
  # Line tables are all a sanitizer report needs to name the file and line.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
    -DVTX52_SANITIZE=ON -DVTX52_BENCH=OFF)
else
  dir=${BUILD_DIR:-build}
  # Release at -O2, the optimisation every developer build and benchmark uses.
  flags=(-DCMAKE_BUILD_TYPE="${VTX52_BUILD_TYPE:-Release}" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
