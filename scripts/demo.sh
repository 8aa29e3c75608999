#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
bin=build/bin
export VTX52_STATE_DIR=${VTX52_STATE_DIR:-$PWD/var}
"$bin/vtx52" version
