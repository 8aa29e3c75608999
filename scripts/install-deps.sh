#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libpoppler-cpp-dev libpng-dev libjpeg62-turbo-dev
  libpoppler-glib-dev libcairo2-dev librsvg2-bin
  libcli11-dev nlohmann-json3-dev libcups2-dev
  poppler-utils fonts-urw-base35
  cups cups-daemon cups-client cups-ipp-utils cups-filters ghostscript
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
