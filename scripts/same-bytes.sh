#!/usr/bin/env bash
# Runs the fixed scenario of two builds (same-bytes-scenario: a posting run of five cycles with
# the register simulator, an article send and resend, and the reconciliation) and compares every
# file the runs left, byte for byte. First the second build's scenario twice, to show the
# scenario itself gives the same bytes each time, then the first build against the second.
#
#   scripts/same-bytes.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR
#
# Builds nothing: each build directory must hold same-bytes-scenario, kortodrv-sim and
# rd5471-dbcheck (cmake --build DIR --target same-bytes-scenario kortodrv-sim rd5471-dbcheck).
# Each scenario uses the simulator and the checker of its own build. Exit code 0 when both
# comparisons find the same bytes, 1 on a difference, 2 when a build or a run is missing.
# SAME_BYTES_KEEP=1 keeps the run directories (they are kept anyway after a difference).
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR" >&2
  exit 2
fi
before=$(cd "$1" && pwd) || exit 2
after=$(cd "$2" && pwd) || exit 2
for build in "$before" "$after"; do
  for program in same-bytes-scenario kortodrv-sim rd5471-dbcheck; do
    if [ ! -x "$build/$program" ]; then
      echo "$build/$program is not built" >&2
      exit 2
    fi
  done
done

# Left out of the comparison:
#   kortosim_log.txt  the simulator's run journal: the real date and time of every driver run
#                     (differs between two runs of the same build)
#   kortodrv.exe      the simulator program itself, copied in from each build: not written by
#                     the program, and two builds' binaries differ (build id, paths)
#   5471stat.json     the status file: it names the run's process id and the build's version
excluded=(kortosim_log.txt kortodrv.exe 5471stat.json)
exclude_args=()
for name in "${excluded[@]}"; do exclude_args+=(-x "$name"); done

is_excluded() {  # is_excluded PATH: its file name is one of those left out
  local name
  for name in "${excluded[@]}"; do [ "${1##*/}" = "$name" ] && return 0; done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/same-bytes-XXXXXX")

run() {  # run BUILD_DIR NAME: the build's scenario into $work/NAME
  echo "running $1/same-bytes-scenario into $work/$2"
  if ! "$1/same-bytes-scenario" "$work/$2" "$1" >"$work/$2.out" 2>&1; then
    echo "the scenario of $1 failed:" >&2
    cat "$work/$2.out" >&2
    echo "(kept in $work)" >&2
    exit 2
  fi
}

differences=0
compare() {  # compare NAME NAME TITLE
  echo "== $3: diff -r $work/$1 $work/$2"
  if diff -r "${exclude_args[@]}" "$work/$1" "$work/$2"; then
    local compared=0
    while IFS= read -r file; do
      is_excluded "${file#"$work/$1/"}" || compared=$((compared + 1))
    done < <(find "$work/$1" -type f)
    echo "   same bytes ($compared files)"
    return
  fi
  differences=1
  # diff names a binary file only: show its first differing bytes (offset, octal a, octal b).
  while IFS= read -r file; do
    rel=${file#"$work/$1/"}
    is_excluded "$rel" && continue
    if [ -f "$work/$2/$rel" ] && ! cmp -s "$file" "$work/$2/$rel"; then
      echo "   $rel: first differing bytes (offset, $1, $2):"
      cmp -l "$file" "$work/$2/$rel" | head -20 | sed 's/^/     /'
    fi
  done < <(find "$work/$1" -type f | sort)
}

run "$after" after
run "$after" after-again
run "$before" before
compare after after-again "the same build twice"
compare before after "before against after"

if [ "$differences" -ne 0 ]; then
  echo "DIFFERENT: the runs are kept in $work"
  exit 1
fi
if [ "${SAME_BYTES_KEEP:-0}" = 1 ]; then
  echo "SAME BYTES (runs kept in $work)"
else
  rm -rf "$work"
  echo "SAME BYTES"
fi
