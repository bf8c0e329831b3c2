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

run() {  # run PROGRAM NAME: the fixed run into $work/NAME
  echo "running $1 --files $work/$2"
  if ! "$1" --files "$work/$2" >"$work/$2.out" 2>&1; then
    echo "the run of $1 failed:" >&2
    cat "$work/$2.out" >&2
    echo "(kept in $work)" >&2
    exit 2
  fi
}

differences=0
compare() {  # compare NAME NAME TITLE
  echo "== $3: diff -r $work/$1 $work/$2"
  if diff -r "$work/$1" "$work/$2"; then
    echo "   same bytes ($(find "$work/$1" -type f | wc -l) files)"
  else
    differences=1
  fi
}

run "$2" after
run "$2" after-again
run "$1" before
compare after after-again "the same build twice"
compare before after "before against after"

if [ "$differences" -ne 0 ]; then
  echo "DIFFERENT: the runs are kept in $work"
  exit 1
fi
if [ "${ARTICLE_BYTES_KEEP:-0}" = 1 ]; then
  echo "SAME BYTES (runs kept in $work)"
else
  rm -rf "$work"
  echo "SAME BYTES"
fi
