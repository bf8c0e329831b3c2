#!/usr/bin/env bash
# The demo: a fresh working directory with a generated sample wholesale database and the register
# simulator in place of the register driver, and the program started there in this terminal.
# Run through `make demo` (which builds the four programs first). DEMO_DIR chooses the directory
# (default: demo/).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD:-build}
DEMO_DIR=${DEMO_DIR:-$ROOT/demo}

for tool in rd5471 rd5471-sampledb kortodrv-sim rd5471-dbcheck; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "demo: $BUILD/$tool is missing; run 'make programs' first" >&2
    exit 1
  fi
done

rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR"
"$BUILD/rd5471-sampledb" "$DEMO_DIR" --articles 200 >/dev/null
cp "$BUILD/kortodrv-sim" "$DEMO_DIR/kortodrv.exe"
# The registers invent a few sales at each readout.
printf 'mode lively\nlively-sales 3\n' >"$DEMO_DIR/kortosim.txt"

cat <<MSG
Demo directory: $DEMO_DIR
The first cycle starts about 20 seconds after the program: register 01 is read, its sales are
posted as an "SD" document and its article list is sent. Esc ends the program.
Meanwhile, in another terminal:  cd $DEMO_DIR && ./kortodrv.exe status cp=1
How the link is doing (exit 0 all is well, 1 warning, 2 critical):
  $ROOT/$BUILD/rd5471-dbcheck status $DEMO_DIR
MSG
sleep 2
cd "$DEMO_DIR"
exec "$ROOT/$BUILD/rd5471"
