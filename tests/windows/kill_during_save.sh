#!/usr/bin/env bash
# The Windows executable killed (SIGKILL of its Wine process, as a forced end or a power cut stops
# it) at random moments of each operation's save, on a code page 932 Tavimo.ini of about 200 KB
# with the utility's other settings before and after the channel sections. After every kill the
# file must hold exactly what it held before the run, or the whole operation: exactly what an
# uninterrupted run of the same operation wrote, and [Channel_A] or [Channel_B] as the operation
# must give them from the file before, worked out apart from the tool, every other key as before
# (holds_operations); a copy a killed run leaves beside it must be removed by the next run that
# gets to its save, and a last uninterrupted run must leave nothing but the executable and the file.
#
#   bash tests/windows/kill_during_save.sh <TavimoMigration.exe>
#
# The window of each operation is measured by two uninterrupted runs (the faster one's, as the first
# run in a fresh prefix can be much slower): from the key press that answers Yes until the next box
# appears (migration) or the tool has exited (presets), and stretched by a fifth, since runs differ
# in speed. KILLS kills per operation (default 12), one at a random moment in each equal part of it,
# so that the kills cover the save from end to end; at least a quarter of them must land inside the
# operation (its copy of the file beside it, or a file that is neither old nor new), or the test
# proves nothing and fails. The moments come from a seed, fresh on each run and printed;
# TAVIMO_KILL_SEED=<seed> replays them as the same parts of the window (the tool's own timing still
# varies a little).
#
# The caller has set up tests/windows/wine-prefix.sh. Prints one "ok - …" / "not ok - …" line per
# check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" kill '<TavimoMigration.exe>' "$@"

EXE="$(realpath "$1")"
readonly KILLS="${KILLS:-12}"
# Given to a copy that an earlier run left, so that this run's own copy can be told from it.
readonly STALE_TIME='2001-02-03 04:05:06'

SEED="${TAVIMO_KILL_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
# A run that would kill nothing, or moments from no number, is refused rather than passed.
if [[ ! "$KILLS" =~ ^[0-9]+$ ]] || ((10#$KILLS == 0)); then
  echo "kill_during_save.sh: KILLS must be a number of kills, at least 1 (was '$KILLS')" >&2
  exit 2
fi
if [[ ! "$SEED" =~ ^[0-9]+$ ]]; then
  echo "kill_during_save.sh: TAVIMO_KILL_SEED must be a number (was '$SEED')" >&2
  exit 2
fi
echo "# kill during save: $EXE, $KILLS kills per operation, seed $SEED" \
  "(TAVIMO_KILL_SEED=$SEED replays the kill moments)"

# One folder for all the runs: a copy a killed run leaves there must be dealt with by the next.
readonly SETTINGS=generated:200000:cp932
APP="$WORK/app"
lay_out_run "$APP" "$EXE" "$SETTINGS"
BEFORE="$(settings_path "$SETTINGS")"

differ() { ! cmp -s "$1" "$2"; }

# wait_gone PID: waits, polling every 10 ms within the timeout, until PID has exited.
wait_gone() {
  local deadline=$((SECONDS + TIMEOUT))
  while kill -0 "$1" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.01
  done
}

# The folder's names other than the executable, the file and the copy, on one line.
other_names() {
  find "$APP" -mindepth 1 -maxdepth 1 ! -name TavimoMigration.exe ! -name Tavimo.ini \
    ! -name "$COPY" -printf '%f ' | sed 's/ $//'
}

# A copy left by an earlier run (marked with STALE_TIME by prepare_run).
copy_is_stale() {
  [[ "$(stat -c %Y "$APP/$COPY")" == "$(date -d "$STALE_TIME" +%s)" ]]
}

# prepare_run: the file as it was before, and any copy an earlier run left marked as such.
prepare_run() {
  put_settings "$SETTINGS" "$APP/Tavimo.ini"
  if [[ -e "$APP/$COPY" ]]; then touch -d "$STALE_TIME" "$APP/$COPY"; fi
}

# reach_operation OPERATION: starts the tool and brings it to the box whose Yes starts OPERATION
# (migration: the first; presets: the second, after No to the first). Sets BOX, or fails.
reach_operation() {
  start_program "$WORK/wine.log" "$APP/TavimoMigration.exe"
  BOX="$FIRST_BOX"
  [[ -n "$BOX" ]] || return 1
  if [[ "$1" == presets ]]; then
    answer_box "$BOX" n || return 1
    BOX="$(wait_for_box "$PROGRAM_PID" "$BOX")" || return 1
  fi
}

# finished_run OPERATION NAME: an uninterrupted run of OPERATION alone (Yes to its question, No to
# the other), its file kept as $WORK/NAME.ini. Sets WINDOW_MS, from the press of Yes until the next
# box appeared (migration) or the tool exited (presets). Fails when the run did not finish well.
finished_run() {
  local operation="$1" name="$2" box2
  prepare_run
  if ! reach_operation "$operation" || ! press_key "$BOX" y; then
    end_program
    not_ok "$name: the tool asked and took the answer"
    return 1
  fi
  if [[ "$operation" == migration ]]; then
    if ! box2="$(wait_for_box "$PROGRAM_PID" "$BOX")"; then
      end_program
      not_ok "$name: the second question came"
      return 1
    fi
    WINDOW_MS=$(($(now_ms) - PRESSED_AT))
    answer_box "$box2" n || true
  else
    wait_gone "$PROGRAM_PID" || true
    WINDOW_MS=$(($(now_ms) - PRESSED_AT))
  fi
  wait_for_exit || EXIT_STATUS=killed
  cp "$APP/Tavimo.ini" "$WORK/$name.ini"
  check "$name: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
  [ "$EXIT_STATUS" = 0 ]
}

# How much of a save FILE holds: "K of N" of the lines that the finished run of the operation
# changed in SECTION.
saved_part() {
  local file="$1" finished="$2" section="$3" changed
  changed="$(comm -13 <(section_lines "$BEFORE" "$section" | sort) \
    <(section_lines "$finished" "$section" | sort))"
  echo "$(grep -cxF -f <(echo "$changed") <(section_lines "$file" "$section") || true) of" \
    "$(echo "$changed" | grep -c .)"
}

# kill_series OPERATION SECTION FRACTION...: one run killed at each FRACTION of the operation's
# window, then one uninterrupted run that must clean up.
kill_series() {
  local operation="$1" section="$2" finished="$WORK/$1.finished.ini"
  local window=$((WINDOW_MS * 6 / 5))
  shift 2
  local count=0 old=0 copies=0 new=0 inside=0 broken=0 finished_first=0
  local fraction delay left status state
  for fraction in "$@"; do
    count=$((count + 1))
    delay=$(awk -v f="$fraction" -v w="$window" 'BEGIN { printf "%d", f * w }')
    prepare_run
    if ! reach_operation "$operation" || ! press_key "$BOX" y; then
      end_program
      not_ok "$operation kill $count: the tool asked and took the answer"
      continue
    fi
    left=$((PRESSED_AT + delay - $(now_ms)))
    if ((left > 0)); then sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"; fi
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    status=0
    wait "$PROGRAM_PID" 2>/dev/null || status=$?
    PROGRAM_PID=""
    ((status == 137)) || finished_first=$((finished_first + 1))

    if cmp -s "$APP/Tavimo.ini" "$BEFORE"; then
      old=$((old + 1))
      state="old file"
      if [[ -e "$APP/$COPY" ]] && ! copy_is_stale; then
        inside=$((inside + 1))
        copies=$((copies + 1))
        state+=", its copy left"
        cp "$APP/$COPY" "$WORK/leftover"
      fi
    elif [[ ! -f "$APP/Tavimo.ini" ]]; then
      broken=$((broken + 1))
      inside=$((inside + 1))
      state="neither: no file"
    elif holds_operations "$BEFORE" "$APP/Tavimo.ini" "$operation" >"$WORK/judged" &&
      cmp -s "$APP/Tavimo.ini" "$finished"; then
      new=$((new + 1))
      state="new file"
    else
      broken=$((broken + 1))
      inside=$((inside + 1))
      state="neither: $(stat -c %s "$APP/Tavimo.ini") bytes, [$section] holds"
      state+=" $(saved_part "$APP/Tavimo.ini" "$finished" "$section") changed lines"
      if cmp -s "$APP/Tavimo.ini" "$finished"; then
        state+=", the bytes of the uninterrupted runs"
      fi
    fi
    [[ -z "$(other_names)" ]] || state+=", other files: $(other_names)"
    echo "# $operation kill $count at $delay of $window ms (exit status $status): $state"
    # What the file holds against what the operation must give, where it is not the old one.
    if [[ "$state" == neither:*bytes* ]]; then cat "$WORK/judged"; fi
    check "$operation kill $count at $delay ms: the file is the old one or the new one" \
      [ "${state#neither}" = "$state" ]
    if [[ "$state" == "new file"* && -e "$APP/$COPY" ]] && copy_is_stale; then
      not_ok "$operation kill $count: the run that saved removed the copy an earlier run left"
    fi
  done
  echo "# $operation: $count kills: old file $old ($copies with the run's copy left)," \
    "new file $new, neither $broken; $finished_first runs had exited before the kill" \
    "(TAVIMO_KILL_SEED=$SEED)"
  check "$operation: $inside of $count kills landed inside the operation (at least a quarter)" \
    [ $((inside * 4)) -ge "$count" ]

  # The copy a killed run left, where the last kill left none, is put back: the next run must
  # remove it and still save.
  prepare_run
  if [[ ! -e "$APP/$COPY" && -e "$WORK/leftover" ]]; then
    cp "$WORK/leftover" "$APP/$COPY"
    touch -d "$STALE_TIME" "$APP/$COPY"
  fi
  check "$operation: a copy left by a killed run is there before the next run" [ -e "$APP/$COPY" ]
  finished_run "$operation" "$operation.after-kills" || return 0
  check "$operation: after the kills, a run saves the same bytes" \
    cmp -s "$WORK/$operation.after-kills.ini" "$finished"
  check "$operation: after the kills, a run leaves nothing but the executable and the file" \
    [ "$(find "$APP" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = \
    "Tavimo.ini TavimoMigration.exe " ]
}

# One list of fractions from the seed, KILLS for each operation: the i-th of an operation's falls in
# the i-th of KILLS equal parts of its window.
read -r -a fractions <<<"$(python3 -c '
import random, sys
seed, kills = int(sys.argv[1]), int(sys.argv[2])
draw = random.Random(seed)
print(" ".join("%.4f" % ((i % kills + draw.random()) / kills) for i in range(2 * kills)))
' "$SEED" "$KILLS")"

for operation in migration presets; do
  section=Channel_A
  [[ "$operation" == migration ]] || section=Channel_B
  # Two runs, the faster one's time taken: the first run in a fresh prefix can be much slower.
  if ! finished_run "$operation" "$operation.finished"; then continue; fi
  first="$WINDOW_MS"
  if ! finished_run "$operation" "$operation.again"; then continue; fi
  echo "# $operation: a whole save took $first and $WINDOW_MS ms from the press of Yes"
  ((WINDOW_MS <= first)) || WINDOW_MS="$first"
  check "$operation: the finished run changed the file" \
    differ "$WORK/$operation.finished.ini" "$BEFORE"
  check "$operation: two uninterrupted runs save the same bytes" \
    cmp -s "$WORK/$operation.finished.ini" "$WORK/$operation.again.ini"
  check "$operation: the finished run's file holds the $operation, every other key as before" \
    holds_operations "$BEFORE" "$WORK/$operation.finished.ini" "$operation"
  rm -f "$WORK/leftover"
  if [[ "$operation" == migration ]]; then
    kill_series migration "$section" "${fractions[@]:0:KILLS}"
  else
    kill_series presets "$section" "${fractions[@]:KILLS}"
  fi
done

finish_checks
