#!/usr/bin/env bash
# Builds the package and installs it under PREFIX (default ~/.local), for a user without root:
# programs in PREFIX/bin, everything they load in PREFIX/lib/vtx52, man pages, bash and zsh
# completions in PREFIX/share. A root install uses PREFIX /usr/local or /usr the same way.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  echo "Usage: bash scripts/install.sh [PREFIX]   (default: \$HOME/.local)"
  exit 0
fi
prefix=${1:-$HOME/.local}
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;
esac

# Only what is installed: the programs, the libraries they load and the man pages.
bash scripts/build.sh vtx52 vtx52-printer vtx52-statusd difc rastertovtx52 vtx52_lm vtx52_an \
  vtx52_rs vtx52_pictures vtx52_man
cmake --install "${BUILD_DIR:-build}" --prefix "$prefix" >/dev/null

echo "Installed vtx52 into $prefix"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Add $prefix/bin to PATH, e.g. in ~/.profile: export PATH=\"$prefix/bin:\$PATH\"" ;;
esac
echo "Man pages: man -M $prefix/share/man vtx52 (found by man when $prefix/bin is on PATH)"
echo "Completions: bash loads $prefix/share/bash-completion/completions/vtx52 by itself when"
echo "  $prefix is ~/.local; zsh needs fpath=($prefix/share/zsh/site-functions \$fpath)"
