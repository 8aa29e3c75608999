#!/usr/bin/env bash
# Installs the build into a temporary prefix and prints the sample label from there, in a clean
# environment: no build tree on any path, a fresh home and state directory. Then checks that the
# man pages and completions are where man and the shells look.
# Usage: install_e2e_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vtx52-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || fail "cmake --install failed"
mkdir -m 700 "$tmp/home" "$tmp/state"
cp "$source/samples/label-4x6.pdf" "$tmp/home/label.pdf"
run() {
  env -i HOME="$tmp/home" PATH="$prefix/bin:/usr/bin:/bin" VTX52_STATE_DIR="$tmp/state" \
    LANG=C.UTF-8 "$@"
}

run vtx52 printer add shop --port "file:$tmp/home/label.prn" >/dev/null || fail "printer add"
# The printer's driver is the installed one, not the build tree's.
shown=$(run vtx52 printer show --raw shop)
grep -qF "($prefix/lib/vtx52/libvtx52gi.so)" <<<"$shown" ||
  fail "the printer's driver is not the installed one: $(head -n 3 <<<"$shown")"
(cd "$tmp/home" && run vtx52 print -q label.pdf -o resolution=600) >"$tmp/print.out" ||
  fail "printing the sample label failed"
grep -q "request id is shop-1" "$tmp/print.out" || fail "no job id: $(cat "$tmp/print.out")"
run vtx52 decode --check "$tmp/home/label.prn" >/dev/null || fail "the stream does not decode"

# The virtual printer, started from the installed folder, draws the label.
run vtx52 printer add virt --virtual >/dev/null || fail "virtual printer add"
run vtx52 print -q -p virt "$tmp/home/label.pdf" -o resolution=600 >/dev/null ||
  fail "printing to the virtual printer failed"
picture=""
for _ in $(seq 1 100); do
  picture=$(find "$tmp/state/virtual/virt/out" -name 'page-001.png' 2>/dev/null | head -n 1)
  [ -n "$picture" ] && break
  sleep 0.1
done
run vtx52 printer remove virt >/dev/null || fail "virtual printer remove"
[ -n "$picture" ] || fail "the virtual printer drew no page"

# Nothing installed refers to the build tree.
if grep -rlI "$build" "$prefix" >/dev/null 2>&1; then
  fail "installed files name the build tree: $(grep -rlI "$build" "$prefix")"
fi
for page in vtx52 vtx52-print vtx52-jobs vtx52-cancel vtx52-printers vtx52-maintain vtx52-printer \
  difc; do
  [ -s "$prefix/share/man/man1/$page.1" ] || fail "no man page $page(1)"
done
grep -q "vtx52 printer default" "$prefix/share/man/man1/vtx52-printers.1" ||
  fail "vtx52-printers(1) lacks the default subcommand"
[ -s "$prefix/share/bash-completion/completions/vtx52" ] || fail "no bash completion"
[ -s "$prefix/share/zsh/site-functions/_vtx52" ] || fail "no zsh completion"
[ -L "$prefix/lib/cups/filter/rastertovtx52" ] && [ -x "$prefix/lib/cups/filter/rastertovtx52" ] ||
  fail "no CUPS filter"
bash -n "$prefix/share/bash-completion/completions/vtx52" || fail "the bash completion is broken"
echo "installed into $prefix and printed the sample label from there"
