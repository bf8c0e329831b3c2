#!/usr/bin/env bash
# Runs every benchmark and gathers their result rows into one table.
# Each benchmark prints, besides its own detail, rows of the form
#   RESULT|what was measured|our figure|baseline figure|ratio|peak memory
# The ratio is ours / baseline for times (lower is better) and ours / baseline for rates where
# the row says so; see README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
rows=$(mktemp)
for b in "$BUILD"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" | tee -a /dev/stderr | grep '^RESULT|' >>"$rows" || true
done 2>&1
echo
printf '%-72s %16s %16s %8s %12s\n' "measured" "ours" "baseline" "ratio" "peak memory"
while IFS='|' read -r _ what ours base ratio peak; do
  printf '%-72s %16s %16s %8s %12s\n' "$what" "$ours" "$base" "$ratio" "$peak"
done <"$rows"
rm -f "$rows"
