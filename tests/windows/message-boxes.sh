#!/usr/bin/env bash
# The tool's message boxes found and answered on the display that tests/windows/wine-prefix.sh
# started: sourced by the scripts that drive the Windows executable. The caller sets WORK (a folder
# of its own), TIMEOUT (seconds for a box to appear) and KEY_TIMEOUT (seconds for an answered box
# to go away), and has end_run called on exit.

# The program of start_program, and a helper program that a script keeps running beside it.
PROGRAM_PID=""
PROGRAM_LOG=""
HELPER_PID=""
BOXES_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# end_run: a caller's exit trap, safe before anything is started or made: ends the programs that
# still run and removes the work folder.
end_run() {
  set +e
  local pid
  for pid in $PROGRAM_PID $HELPER_PID; do kill -KILL "$pid" 2>/dev/null; done
  if [[ -n "${WORK:-}" ]]; then rm -rf "$WORK"; fi
}

# wait_for_box PID [ID...]: prints the id of a visible box with our caption that is none of the given
# ids (each box is a new window). Fails after the timeout or as soon as the tool has exited.
# --onlyvisible matters: a window found before it is mapped would lose the key press. Polls every
# 20 ms: often enough for the timings taken with it, and without taking the CPU from the tool.
wait_for_box() {
  local pid="$1" deadline=$((SECONDS + TIMEOUT)) id
  shift
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    for id in $(xdotool search --onlyvisible --name '^Tavimo' 2>/dev/null || true); do
      if [[ " $* " != *" $id "* ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.02
  done
  return 1
}

# start_program LOG PROGRAM [ARGUMENT...]: starts the Windows PROGRAM under wine, from WORK, with
# its output in LOG, and waits for its first box. Sets PROGRAM_PID, PROGRAM_LOG, and FIRST_BOX (empty
# when no box came: the program then still runs after the timeout, or has exited).
# Once in a CI run every box closed at once without being shown, as they do on a desktop without
# a display. A program that exits before its first box is a failed check (the caller sources
# checks.sh), shown with its exit code, what Wine printed and Wine's programs with their displays,
# so that the cause can be found; it is then started once more, so that the rest of the run still
# reports, and that attempt's own output follows.
start_program() {
  local log="$1" attempt status
  shift
  PROGRAM_LOG="$log"
  for attempt in 1 2; do
    (cd "$WORK" && exec wine "$@") >"$log" 2>&1 &
    PROGRAM_PID=$!
    FIRST_BOX="$(wait_for_box "$PROGRAM_PID")" && return 0
    if ((attempt == 2)) || kill -0 "$PROGRAM_PID" 2>/dev/null; then return 0; fi
    status=0
    wait "$PROGRAM_PID" || status=$?
    not_ok "$(basename "$1") exited before its first box (exit code $status); started again"
    sed 's/^/# wine: /' "$log"
    local pid
    for pid in $(pgrep -f '\.exe' || true); do
      echo "# running: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" \
        "($(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep '^DISPLAY=' || echo 'no DISPLAY'))"
    done
  done
}

# screenshot ID FILE: saves box ID as FILE once its body is painted, icon and text
# (box_painted.py): a box is shown before it is painted, and under the emulated 32-bit Wine long
# enough to be caught empty. Fails, saying what is missing, when it is not painted within the
# timeout.
screenshot() {
  local id="$1" file="$2" deadline=$((SECONDS + TIMEOUT)) missing
  while true; do
    if import -window "$id" "$file" 2>/dev/null; then
      missing="$(python3 "$BOXES_HERE/box_painted.py" "$file")" && return 0
    else
      missing="no screenshot of window $id"
    fi
    if ((SECONDS >= deadline)); then
      echo "# $missing after ${TIMEOUT} s"
      return 1
    fi
    sleep 0.5
  done
}

# now_ms: the time in milliseconds.
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# press_key ID KEY: types KEY ("y" or "n", the mnemonics of the two buttons) into box ID and sets
# PRESSED_AT (ms) to the moment just before the press. The key goes through XTEST to the focused
# box. Sending it to the window directly (xdotool key --window) does not do: the press closes the
# box, the release then fails on the destroyed window (BadWindow), and the next box closes by itself
# with the same answer.
press_key() {
  timeout "$KEY_TIMEOUT" xdotool windowfocus --sync "$1" || return 1
  PRESSED_AT=$(now_ms)
  xdotool key "$2"
}

# answer_box ID KEY: press_key, then waits for the box to go away.
answer_box() {
  local id="$1" deadline
  press_key "$@" || return 1
  deadline=$((SECONDS + KEY_TIMEOUT))
  while xdotool search --onlyvisible --name '^Tavimo' 2>/dev/null | grep -qx "$id"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Why wait_for_box gave up, for the report.
no_box_reason() {
  if kill -0 "$PROGRAM_PID" 2>/dev/null; then
    echo "none within ${TIMEOUT} s"
  else
    echo "the tool exited first"
  fi
}

# end_program: kills the program of start_program if it still runs, and collects it.
end_program() {
  if [[ -n "$PROGRAM_PID" ]]; then
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=""
  fi
}

# give_up DESCRIPTION: a run that cannot go on: one failed check, what Wine printed, the program
# ended.
give_up() {
  not_ok "$1"
  sed 's/^/# wine: /' "$PROGRAM_LOG" 2>/dev/null || true
  end_program
}

# answer_questions NAME KEY1 KEY2: answers the two questions of the program of start_program, the
# first (FIRST_BOX) with KEY1 and the next with KEY2, checks that no box follows them and waits for
# its exit (EXIT_STATUS). Two hooks, set for the call:
# - ON_QUESTION NUMBER ID is called as question NUMBER (1 or 2) is shown, before it is answered;
# - with ON_ERROR, each operation answered y is expected to fail: the box that follows its answer is
#   its error box, and ON_ERROR OPERATION ID (migration or presets) is called with it and must close
#   it.
# A box that does not come or take its key gives up the run (give_up), and the call fails.
answer_questions() {
  local name="$1" box="$FIRST_BOX" shown=() number key operation
  for number in 1 2; do
    key="${*:number+1:1}"
    operation="$(if ((number == 1)); then echo migration; else echo presets; fi)"
    if [[ -z "$box" ]]; then
      give_up "$name: question $number was asked ($(no_box_reason))"
      return 1
    fi
    if [[ -n "${ON_QUESTION:-}" ]]; then "$ON_QUESTION" "$number" "$box"; fi
    if ! answer_box "$box" "$key"; then
      give_up "$name: question $number took the answer '$key'"
      return 1
    fi
    shown+=("$box")
    box="$(wait_for_box "$PROGRAM_PID" "${shown[@]}")" || box=""
    if [[ -n "${ON_ERROR:-}" && "$key" == y ]]; then
      if [[ -z "$box" ]]; then
        give_up "$name: an error box for the $operation ($(no_box_reason))"
        return 1
      fi
      if ! "$ON_ERROR" "$operation" "$box"; then
        give_up "$name: the error box of the $operation was closed"
        return 1
      fi
      shown+=("$box")
      box="$(wait_for_box "$PROGRAM_PID" "${shown[@]}")" || box=""
    fi
  done
  check "$name: no box after the second question" [ -z "$box" ]
  if ! wait_for_exit; then
    not_ok "$name: tool did not exit within ${TIMEOUT} s (boxes still open:${OPEN_BOXES:- none})"
    return 1
  fi
}

# answer_every_box KEY: answers every box that the program of start_program shows with KEY, from
# its first, until it exits or no new box appears within the timeout, then waits for it to exit
# (killing it after the timeout). Sets BOXES, the number of boxes answered, and EXIT_STATUS, its
# exit code or "killed".
answer_every_box() {
  local key="$1" pid="$PROGRAM_PID" box="$FIRST_BOX" shown=()
  BOXES=0
  while [[ -n "$box" ]] && answer_box "$box" "$key"; do
    shown+=("$box")
    BOXES=$((BOXES + 1))
    box="$(wait_for_box "$pid" "${shown[@]}")" || box=""
  done
  wait_for_exit || EXIT_STATUS=killed
}

# wait_for_exit: waits within the timeout for the program of start_program to exit, sets
# EXIT_STATUS to its exit code and clears PROGRAM_PID. On a timeout notes the boxes still open in
# OPEN_BOXES, kills the program and fails. Not run in a subshell: only this shell can collect its
# child's exit code.
wait_for_exit() {
  local pid="$PROGRAM_PID" deadline=$((SECONDS + TIMEOUT)) id
  PROGRAM_PID=""
  EXIT_STATUS=0
  OPEN_BOXES=""
  while kill -0 "$pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      for id in $(xdotool search --onlyvisible --name '^Tavimo' 2>/dev/null || true); do
        OPEN_BOXES+=" '$(xdotool getwindowname "$id" 2>/dev/null || true)'"
      done
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
  wait "$pid" || EXIT_STATUS=$?
}
