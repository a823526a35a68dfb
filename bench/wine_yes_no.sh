#!/usr/bin/env bash
# Times the Windows executable under Wine answering Yes to the first question and No to the second
# on a 1 MB code page 932 settings file, ROUNDS times (default 5), each on a fresh copy, and prints
# the medians: from the Yes key press until the second box appears (the migration through the
# profile routines) and from start to exit (the whole run, with Wine's start-up and this script's
# reaction to each box). A figure for comparison, never pass/fail.
#
#   ROUNDS=7 bash bench/wine_yes_no.sh      (also run by WINE=1 bash scripts/benchmark.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake make g++-mingw-w64-i686 googletest xvfb xdotool \
  fonts-noto-cjk locales python3
source tests/windows/wine-target.sh
cmake --preset "$TAVIMO_WINDOWS_PRESET" >/dev/null
cmake --build --preset "$TAVIMO_WINDOWS_PRESET" -j "$(nproc)" --target TavimoMigration

rounds=${ROUNDS:-5}
input=build/benchmark/inputs/1000000.cp932.ini
mkdir -p "$(dirname "$input")"
[ -s "$input" ] || python3 bench/generate_settings.py --size 1000000 --encoding cp932 \
  --output "$input"

work="$(mktemp -d /tmp/tavimo-wine-bench.XXXXXX)"
xvfb_pid=""
wine_pid=""
source tests/windows/wine-prefix.sh
cleanup() {
  local status=$?
  set +e
  if ((status != 0)) && [[ -s "$work/wine.log" ]]; then cat "$work/wine.log" >&2; fi
  if [[ -n "$wine_pid" ]]; then kill -KILL "$wine_pid" 2>/dev/null; fi
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT

# As in tests/windows/end_to_end.sh: a private Xvfb, and a Wine server started with its DISPLAY, or
# message boxes would return at once as if answered No.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1

# Prints the id of a visible box with the tool's caption other than $2. Fails when the tool (pid $1)
# exits or after 60 s. Polls every 10 ms or so: polling without a pause took enough of the CPU to
# slow the migration by a tenth.
wait_for_box() {
  local deadline=$((SECONDS + 60)) id
  while ((SECONDS < deadline)) && kill -0 "$1" 2>/dev/null; do
    for id in $(xdotool search --onlyvisible --name '^Tavimo' 2>/dev/null || true); do
      if [[ "$id" != "${2:-}" ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.01
  done
  if kill -0 "$1" 2>/dev/null; then echo "no box within 60 s" >&2; else echo "the tool exited" >&2; fi
  return 1
}

# Focuses box $1 and presses key $2, the mnemonic of a button (as in end_to_end.sh, the key goes
# through XTEST to the focused box). Prints the time just before the press, in microseconds.
press() {
  timeout 10 xdotool windowfocus --sync "$1"
  local now=${EPOCHREALTIME/./}
  xdotool key "$2"
  echo "$now"
}

# Median of the numbers on standard input.
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

cp "build/$TAVIMO_WINDOWS_PRESET/bin/TavimoMigration.exe" "$work/TavimoMigration.exe"
: >"$work/migration"
: >"$work/whole"
echo "Windows executable ($TAVIMO_WINDOWS_PRESET build) under Wine, Yes/No on $input ($(stat -c %s "$input") bytes)"
for round in $(seq "$rounds"); do
  cp "$input" "$work/Tavimo.ini"
  start=${EPOCHREALTIME/./}
  wine "$work/TavimoMigration.exe" >"$work/wine.log" 2>&1 &
  wine_pid=$!
  box1="$(wait_for_box "$wine_pid")" || { echo "round $round: no first box" >&2; exit 1; }
  yes_at="$(press "$box1" y)"
  box2="$(wait_for_box "$wine_pid" "$box1")" || { echo "round $round: no second box" >&2; exit 1; }
  box2_at=${EPOCHREALTIME/./}
  press "$box2" n >/dev/null
  status=0
  wait "$wine_pid" || status=$?
  end=${EPOCHREALTIME/./}
  wine_pid=""
  # Only a run that did the migration counts.
  if ((status != 0)) || cmp -s "$input" "$work/Tavimo.ini"; then
    echo "round $round: the run failed (exit code $status) or left the file unchanged" >&2
    exit 1
  fi
  migration=$(((box2_at - yes_at) / 1000))
  whole=$(((end - start) / 1000))
  echo "$migration" >>"$work/migration"
  echo "$whole" >>"$work/whole"
  echo "round $round: Yes to second question ${migration} ms, whole run ${whole} ms"
done
echo "median of $rounds rounds: Yes to second question $(median <"$work/migration") ms," \
  "whole run $(median <"$work/whole") ms"
