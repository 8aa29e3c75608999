#!/usr/bin/env bash
# Fails, listing them, when C++ files of the tree differ from what clang-format (with the repo's
# .clang-format) makes of them. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (bash scripts/install-deps.sh)" >&2
  exit 1
fi
# Only the files git knows: build folders and anything untracked stay out.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 40 -P 2 clang-format --dry-run 2>&1 |
  sed -n 's/^\(.*\.\(cpp\|h\)\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
  sort -u)
if [ -n "$unformatted" ]; then
  echo "check-format: these files are not formatted as .clang-format asks:" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  echo "check-format: run clang-format -i on them" >&2
  exit 1
fi
echo "check-format: $(git ls-files -- '*.cpp' '*.h' | wc -l) files formatted"
