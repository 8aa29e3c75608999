#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test suite. Extra arguments go to ctest
# (e.g. -L unit, -R Difm). VTX52_SANITIZE=1 runs the suites under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
if [ "${VTX52_SANITIZE:-0}" = "1" ]; then dir=${BUILD_DIR:-build-asan}; else dir=${BUILD_DIR:-build}; fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@"
