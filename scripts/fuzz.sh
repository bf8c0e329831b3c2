#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s each).
# Usage: scripts/fuzz.sh [SECONDS]. Seeds come from tests/data/fuzz/<target>/ when present; new
# findings are written to build-fuzz/findings/<target>/ and make the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DRD_FUZZ=ON -DRD_TESTS=OFF -DRD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd tests/fuzz 2>/dev/null && ls *_fuzz.cc 2>/dev/null | sed 's/\.cc$//' || true)
if [ -z "$targets" ]; then
  echo "fuzz: no targets"
  exit 0
fi
# shellcheck disable=SC2086
cmake --build build-fuzz -j"$(nproc)" --target $targets
status=0
for t in $targets; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "tests/data/fuzz/$t" ] && seeds=("tests/data/fuzz/$t")
  echo "fuzz: $t for ${seconds}s"
  if ! "build-fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=0 "$corpus" "${seeds[@]}" \
      >"build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t FOUND A FAULT (see build-fuzz/$t.log and $findings/)"
    tail -30 "build-fuzz/$t.log"
    status=1
  fi
done
exit $status
