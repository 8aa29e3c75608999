#!/usr/bin/env bash
# Sets up a fresh machine, builds, and prints the sample label to a virtual BLX-7700C: shows
# where the command stream, the printer's picture of the page and the decoded ink planes went.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Only the two programs the label needs (with the libraries they load), not the test suites.
bash scripts/build.sh vtx52 vtx52-printer >/dev/null
bin=$PWD/${BUILD_DIR:-build}/bin
export VTX52_STATE_DIR=${VTX52_STATE_DIR:-$PWD/var}
label=samples/label-4x6.pdf
out=$VTX52_STATE_DIR/demo
# The printer store refuses a folder others may write, whatever the umask made.
(umask 077 && mkdir -p "$out")

# A virtual printer on a free loopback port, and a printer that writes the stream to a file.
"$bin/vtx52" printer remove demo >/dev/null 2>&1 || true
"$bin/vtx52" printer remove demo-file >/dev/null 2>&1 || true
rm -f "$out/label.prn"
"$bin/vtx52" printer add demo --virtual
"$bin/vtx52" printer add demo-file --port "file:$out/label.prn" >/dev/null

echo "== printing $label to the virtual printer"
touch "$out/.started"
"$bin/vtx52" print "$label" -p demo
"$bin/vtx52" print "$label" -p demo-file >/dev/null

# The virtual printer prints a page in a moment; wait for its picture (bounded).
pages=$VTX52_STATE_DIR/virtual/demo/out
picture=""
for _ in $(seq 1 100); do
  picture=$(find "$pages" -name 'page-*.png' -newer "$out/.started" 2>/dev/null | sort | tail -n 1)
  [ -n "$picture" ] && break
  sleep 0.1
done

echo "== checking the command stream and drawing its ink planes"
rm -rf "$out/planes"
"$bin/vtx52" decode --check --planes "$out/planes" "$out/label.prn"
"$bin/vtx52" printer remove demo >/dev/null

echo
echo "Command stream:                 $out/label.prn"
echo "Decoded ink planes:             $out/planes/"
if [ -n "$picture" ]; then
  echo "The virtual printer's page:     $picture"
else
  echo "The virtual printer printed no page; see $VTX52_STATE_DIR/virtual/demo/printer.log" >&2
  exit 1
fi
