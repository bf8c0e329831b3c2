#!/usr/bin/env bash
# Compares the files of the article build's fixed run (upload_bench --files: three cycles of three
# registers, stock prices and names changed after the first) between two builds, byte for byte:
# first the second build's run twice, to show the run itself gives the same bytes each time, then
# the first build against the second.
#
#   scripts/article-bytes.sh BEFORE_UPLOAD_BENCH AFTER_UPLOAD_BENCH
#
# Each argument is an upload_bench program (e.g. build/upload_bench, or a copy kept from an
# earlier commit). Exit code 0 when both comparisons find the same bytes, 1 on a difference, 2
# when a program or a run is missing. ARTICLE_BYTES_KEEP=1 keeps the run directories.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 BEFORE_UPLOAD_BENCH AFTER_UPLOAD_BENCH" >&2
  exit 2
fi
for program in "$1" "$2"; do
  if [ ! -x "$program" ]; then
    echo "$program is not an executable" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/article-bytes-XXXXXX")

# The later build twice (the run itself gives the same bytes each time), then the earlier one.
for run in "after $2" "after-again $2" "before $1"; do
  name=${run%% *} program=${run#* }
  echo "running $program --files $work/$name"
  "$program" --files "$work/$name" >"$work/$name.out" 2>&1 || {
    echo "the run of $program failed (kept in $work):" >&2
    cat "$work/$name.out" >&2
    exit 2
  }
done

status=0
for pair in "after after-again" "before after"; do
  set -- $pair
  echo "== diff -r $work/$1 $work/$2"
  if diff -r "$work/$1" "$work/$2"; then
    echo "   same bytes ($(find "$work/$1" -type f | wc -l) files)"
  else
    status=1
  fi
done

if [ "$status" -ne 0 ]; then
  echo "DIFFERENT: the runs are kept in $work"
elif [ "${ARTICLE_BYTES_KEEP:-0}" = 1 ]; then
  echo "SAME BYTES (runs kept in $work)"
else
  rm -rf "$work"
  echo "SAME BYTES"
fi
exit "$status"
