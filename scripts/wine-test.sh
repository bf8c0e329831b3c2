#!/usr/bin/env bash
# Runs the Windows build's tests under wine: every test program of build-win/ (table layer, indexes,
# posting, article upload, console keys, the two-process lock tests, the process runner with the
# register simulator, the page printer), the Linux build's two-station tests against a Windows
# station (rd-station-probe.exe), then the sample database made by each build checked by the other
# build's rd5471-dbcheck and compared byte for byte (apart from the tables' last-update dates).
#
#   scripts/wine-test.sh [WIN_BUILD_DIR [LINUX_BUILD_DIR]]     (defaults: build-win, build)
#
# The Linux build directory must hold rd5471-sampledb, rd5471-dbcheck and test_stations (make
# windows-test builds them). The wine prefix lives in WIN_BUILD_DIR/wineprefix. Exit code 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
WIN=$(realpath "${1:-build-win}")
LINUX=$(realpath "${2:-build}")

WINE=$(command -v wine64 || true)
[ -z "$WINE" ] && [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64
[ -z "$WINE" ] && WINE=$(command -v wine || true)
if [ -z "$WINE" ]; then
  echo "wine-test: wine64 is not installed (RD_WINE=1 bash scripts/deps-windows.sh)" >&2
  exit 1
fi
export WINEPREFIX="$WIN/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY                             # nothing here draws a window

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-test: preparing the wine prefix $WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1
fi

# The Windows form of a path for the programs under wine.
winepath_of() {
  local p=$1
  echo "Z:${p//\//\\}"
}

passed=0
failed=0
tests_passed=0
failures=()
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() {
  failed=$((failed + 1))
  failures+=("$1")
  echo "FAIL $1"
}

# --- test programs ------------------------------------------------------------------------------
logs="$WIN/wine-test-logs"
rm -rf "$logs"
mkdir -p "$logs"
shopt -s nullglob
programs=("$WIN"/test_*.exe)
if [ ${#programs[@]} -eq 0 ]; then
  echo "wine-test: no test programs in $WIN (make windows-test builds them)" >&2
  exit 1
fi
for exe in "${programs[@]}"; do
  name=$(basename "$exe" .exe)
  log="$logs/$name.log"
  start=$(date +%s)
  timeout 600 "$WINE" "$exe" --gtest_color=no >"$log" 2>&1
  status=$?
  tr -d '\r' <"$log" >"$log.txt" && mv "$log.txt" "$log"
  summary=$(grep -E '^\[  PASSED  \]' "$log" | tail -1)
  echo "$name: ${summary:-no summary} ($(($(date +%s) - start)) s)"
  grep -E '^\[  FAILED  \] .*\(' "$log" || true
  n=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log" | tail -1)
  tests_passed=$((tests_passed + ${n:-0}))
  if [ $status -eq 0 ] && [ -n "$summary" ]; then
    pass "$name"
  else
    fail "$name (exit $status, log $log)"
  fi
done

# --- keys through a real console: wine gives a program a console only on a terminal -------------
if [ -x "$WIN/test_win32.exe" ]; then
  if command -v script >/dev/null; then
    xml="$logs/console.xml"
    RD_REQUIRE_CONSOLE=1 timeout 120 script -qec "'$WINE' '$WIN/test_win32.exe' \
      --gtest_filter='ConsoleInput.*' --gtest_output=xml:'$(winepath_of "$xml")'" /dev/null \
      </dev/null >"$logs/console.log" 2>&1
    status=$?
    if [ $status -eq 0 ] && grep -q 'tests="1" failures="0"' "$xml" 2>/dev/null &&
      ! grep -q '<skipped' "$xml"; then
      tests_passed=$((tests_passed + 1))
      pass "console input records become key codes (on a console)"
    else
      fail "console input test (exit $status, log $logs/console.log, $xml)"
    fi
  else
    fail "no 'script' program (util-linux) to give the console test a terminal"
  fi
fi

# --- two stations, one of each build: exclusive opens refused both ways -------------------------
# The Linux build's two-station tests with the Windows build's station probe as the other station.
if [ -x "$LINUX/test_stations" ] && [ -f "$WIN/rd-station-probe.exe" ]; then
  start=$(date +%s)
  RD_OTHER_STATION="$WINE $WIN/rd-station-probe.exe" timeout 900 "$LINUX/test_stations" \
    --gtest_color=no >"$logs/two-builds.log" 2>&1
  status=$?
  summary=$(grep -E '^\[  PASSED  \]' "$logs/two-builds.log" | tail -1)
  echo "two-builds (Linux test_stations, Windows station): ${summary:-no summary} ($(($(date +%s) - start)) s)"
  grep -E '^\[  FAILED  \] .*\(' "$logs/two-builds.log" || true
  n=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$logs/two-builds.log" | tail -1)
  tests_passed=$((tests_passed + ${n:-0}))
  if [ $status -eq 0 ] && [ -n "$summary" ]; then
    pass "a Linux and a Windows station refuse each other's exclusive opens"
  else
    fail "two-build station tests (exit $status, log $logs/two-builds.log)"
  fi
else
  fail "no Linux test_stations in $LINUX or no rd-station-probe.exe in $WIN for the two-build tests"
fi

# --- sample database: each build's files checked by the other, and the same bytes --------------
if [ -x "$LINUX/rd5471-sampledb" ] && [ -x "$LINUX/rd5471-dbcheck" ]; then
  work="$WIN/wine-test-sampledb"
  rm -rf "$work"
  mkdir -p "$work/linux" "$work/windows"
  args=(--articles 1500 --period 05/24 --seed 7)
  "$LINUX/rd5471-sampledb" "$work/linux/db" "${args[@]}" >"$logs/sampledb-linux.log" 2>&1 ||
    fail "rd5471-sampledb (Linux) failed: $logs/sampledb-linux.log"
  (cd "$work/windows" && "$WINE" "$WIN/rd5471-sampledb.exe" db "${args[@]}") \
    >"$logs/sampledb-windows.log" 2>&1 ||
    fail "rd5471-sampledb.exe under wine failed: $logs/sampledb-windows.log"

  # verify TABLE INDEX...: the integrity walk of every table with its indexes.
  checks=("as as as2 as3" "dow dow1 dow2 dow3" "dowod dowod1 dowod2" "slow slow" "pk pk")
  verify() {  # verify WHO DB_DIR: runs that build's dbcheck on that database
    local who=$1 db=$2 out
    for c in "${checks[@]}"; do
      # shellcheck disable=SC2086
      if [ "$who" = linux ]; then
        out=$(cd "$db/24/05" && "$LINUX/rd5471-dbcheck" verify $c 2>&1)
      else
        out=$(cd "$db/24/05" && "$WINE" "$WIN/rd5471-dbcheck.exe" verify $c 2>&1 | tr -d '\r')
      fi
      if [ "$out" = "ok" ]; then
        pass "$who rd5471-dbcheck verify $c on $(basename "$(dirname "$db")")'s database"
      else
        fail "$who rd5471-dbcheck verify $c on $db: $out"
      fi
    done
  }
  verify linux "$work/windows/db"
  verify windows "$work/linux/db"

  # The same files, byte for byte, except the tables' last-update date (header bytes 1..3).
  (cd "$work/linux/db" && find . -type f | sort) >"$work/linux.files"
  (cd "$work/windows/db" && find . -type f | sort) >"$work/windows.files"
  if ! diff -u "$work/linux.files" "$work/windows.files" >"$logs/file-lists.diff"; then
    fail "the two builds wrote different file sets: $logs/file-lists.diff"
  fi
  same=0
  while read -r f; do
    a="$work/linux/db/$f"
    b="$work/windows/db/$f"
    [ -f "$b" ] || continue
    if [[ "$f" == *.dbf ]]; then
      cmp -s <(head -c 1 "$a"; tail -c +5 "$a") <(head -c 1 "$b"; tail -c +5 "$b")
    else
      cmp -s "$a" "$b"
    fi
    if [ $? -eq 0 ]; then
      same=$((same + 1))
    else
      fail "$f differs between the Linux and the Windows build (cmp -l shows where)"
    fi
  done <"$work/linux.files"
  if [ "$same" -gt 0 ] && [ "$same" -eq "$(wc -l <"$work/linux.files")" ]; then
    pass "all $same files of the sample database are the same from both builds"
  fi
else
  fail "no Linux rd5471-sampledb / rd5471-dbcheck in $LINUX for the sample database comparison"
fi

echo
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "wine-test: $tests_passed tests passed in ${#programs[@]} test programs"
echo "wine-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
