#!/usr/bin/env bash
# Times the Windows executable under Wine answering Yes to the first question and No to the second
# on a 1 MB code page 932 settings file, ROUNDS times (default 5), each in a fresh folder laid out
# as the tests lay out theirs (tests/windows/run-folder.sh), and prints the medians: from answering
# Yes until the second box appears (the migration through the profile routines) and from start to
# exit (the whole run, with Wine's start-up and this script's reaction to each box). A figure for
# comparison, never pass/fail.
#
#   ROUNDS=7 bash bench/wine_yes_no.sh      (also run by WINE=1 bash scripts/benchmark.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
# The shipped 32-bit executable, run where `wine` runs it (scripts/wine32.sh): all of this script
# runs there, so that the set-up is not timed.
[ "${TAVIMO_WINE32:-}" = 1 ] || exec bash scripts/wine32.sh bash "$0" "$@"

bash scripts/install-packages.sh cmake make g++-mingw-w64-i686 googletest xvfb xdotool \
  fonts-noto-cjk locales python3
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target TavimoMigration

rounds=${ROUNDS:-5}
readonly SETTINGS=generated:1000000:cp932

WORK=""
TIMEOUT=60
KEY_TIMEOUT=10
source tests/windows/wine-prefix.sh
source tests/windows/message-boxes.sh
source tests/windows/run-folder.sh
cleanup() {
  local status=$?
  set +e
  if ((status != 0)) && [[ -s "$WORK/wine.log" ]]; then cat "$WORK/wine.log" >&2; fi
  end_run
  end_wine_prefix
}
trap cleanup EXIT
WORK="$(mktemp -d /tmp/tavimo-wine-bench.XXXXXX)"
start_wine_prefix

# Median of the numbers on standard input.
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

input="$(settings_path "$SETTINGS")"
: >"$WORK/migration"
: >"$WORK/whole"
echo "Windows executable (32-bit, as shipped) under Wine, Yes/No on $SETTINGS" \
  "($(stat -c %s "$input") bytes)"
for round in $(seq "$rounds"); do
  run="$WORK/round$round"
  lay_out_run "$run" build/windows/bin/TavimoMigration.exe "$SETTINGS"
  start=${EPOCHREALTIME/./}
  wine "$run/TavimoMigration.exe" >"$WORK/wine.log" 2>&1 &
  PROGRAM_PID=$!
  box1="$(wait_for_box "$PROGRAM_PID")" || { echo "round $round: no first box" >&2; exit 1; }
  yes_at=${EPOCHREALTIME/./}
  answer_box "$box1" y || { echo "round $round: the first box took no answer" >&2; exit 1; }
  box2="$(wait_for_box "$PROGRAM_PID" "$box1")" || { echo "round $round: no second box" >&2; exit 1; }
  box2_at=${EPOCHREALTIME/./}
  answer_box "$box2" n || { echo "round $round: the second box took no answer" >&2; exit 1; }
  status=0
  wait "$PROGRAM_PID" || status=$?
  end=${EPOCHREALTIME/./}
  PROGRAM_PID=""
  # Only a run that did the migration counts.
  if ((status != 0)) || cmp -s "$input" "$run/Tavimo.ini"; then
    echo "round $round: the run failed (exit code $status) or left the file unchanged" >&2
    exit 1
  fi
  migration=$(((box2_at - yes_at) / 1000))
  whole=$(((end - start) / 1000))
  echo "$migration" >>"$WORK/migration"
  echo "$whole" >>"$WORK/whole"
  echo "round $round: Yes to second question ${migration} ms, whole run ${whole} ms"
done
echo "median of $rounds rounds: Yes to second question $(median <"$WORK/migration") ms," \
  "whole run $(median <"$WORK/whole") ms"
