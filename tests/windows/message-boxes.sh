#!/usr/bin/env bash
# The tool's message boxes found and answered on the display that tests/windows/wine-prefix.sh
# started: sourced by the scripts that drive the Windows executable. The caller sets WORK (a folder
# of its own), TIMEOUT (seconds for a box to appear) and KEY_TIMEOUT (seconds for an answered box
# to go away), and has end_run called on exit.

# The program of start_program, and a helper program that a script keeps running beside it.
PROGRAM_PID=""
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
# its output in LOG, and waits for its first box. Sets PROGRAM_PID, and FIRST_BOX (empty when no
# box came: the program then still runs after the timeout, or has exited).
# Once in a CI run every box closed at once without being shown, as they do on a desktop without
# a display: a program that exits before its first box is started once more, after what Wine
# printed and Wine's programs with their displays are shown, so that the cause can be found.
start_program() {
  local log="$1" attempt
  shift
  for attempt in 1 2; do
    (cd "$WORK" && exec wine "$@") >"$log" 2>&1 &
    PROGRAM_PID=$!
    FIRST_BOX="$(wait_for_box "$PROGRAM_PID")" && return 0
    if ((attempt == 2)) || kill -0 "$PROGRAM_PID" 2>/dev/null; then return 0; fi
    echo "# $(basename "$1") exited before its first box; starting it once more"
    sed 's/^/# wine: /' "$log"
    local pid
    for pid in $(pgrep -f '\.exe' || true); do
      echo "# running: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" \
        "($(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep '^DISPLAY=' || echo 'no DISPLAY'))"
    done
    wait "$PROGRAM_PID" || true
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

# answer_box ID KEY: types KEY ("y" or "n", the mnemonics of the two buttons) into box ID and waits
# for the box to go away. The key goes through XTEST to the focused box. Sending it to the window
# directly (xdotool key --window) does not do: the press closes the box, the release then fails on
# the destroyed window (BadWindow), and the next box closes by itself with the same answer.
answer_box() {
  local id="$1" key="$2" deadline
  timeout "$KEY_TIMEOUT" xdotool windowfocus --sync "$id" || return 1
  xdotool key "$key" || return 1
  deadline=$((SECONDS + KEY_TIMEOUT))
  while xdotool search --onlyvisible --name '^Tavimo' 2>/dev/null | grep -qx "$id"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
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
