#!/usr/bin/env bash
# A private Xvfb, a Wine server that shows windows on it, and the tool's message boxes found and
# answered there: sourced by the scripts that drive the Windows executable. The caller sets WORK (a
# folder of its own), TIMEOUT (seconds for a box to appear) and KEY_TIMEOUT (seconds for an
# answered box to go away), and calls stop_display (or end_run) when it is done.

XVFB_PID=""
SERVER_SWITCHED=0
SERVER_WAS_RUNNING=0

# Xvfb picks a free display itself and writes its number once it accepts connections, so parallel
# runs cannot race for the same number.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local deadline=$((SECONDS + TIMEOUT))
  while [[ ! -s "$WORK/display" ]]; do
    if ((SECONDS >= deadline)) || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$WORK/xvfb.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$WORK/display")"
  export DISPLAY
}

# A server started without a display keeps a desktop process that cannot show windows: message
# boxes would then return at once as if answered No. Restart it now that DISPLAY is set.
restart_wineserver_with_display() {
  SERVER_SWITCHED=1
  if wineserver -k 2>/dev/null; then SERVER_WAS_RUNNING=1; fi
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
}

# Leaves the caller's Wine as it was found: a persistent server without a display. The server keeps
# the descriptors it was started with, so it must not hold on to our output.
stop_display() {
  # The server's desktop process is bound to our display, which is about to go away.
  if ((SERVER_SWITCHED)); then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  # Its services too: otherwise the caller's next Wine program starts them, and they keep that
  # program's output open (a caller reading it to its end, as CTest does, would wait for ever).
  if ((SERVER_SWITCHED && SERVER_WAS_RUNNING)); then
    env -u DISPLAY wineserver -p </dev/null >/dev/null 2>&1
    env -u DISPLAY wine wineboot </dev/null >/dev/null 2>&1
  fi
}

# end_run [PID...]: a caller's exit trap: ends the programs it started that still run, the display
# and the work folder.
end_run() {
  set +e
  local pid
  for pid in "$@"; do kill -KILL "$pid" 2>/dev/null; done
  stop_display
  rm -rf "$WORK"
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

# answer_every_box PID KEY: answers every box the program PID shows with KEY, until it exits or no
# new box appears within the timeout, then waits for it to exit (killing it after the timeout).
# Sets BOXES, the number of boxes answered, and EXIT_STATUS, its exit code or "killed". Not run in
# a subshell: only this shell can collect its child's exit code.
answer_every_box() {
  local pid="$1" key="$2" shown=() box deadline
  BOXES=0
  while box="$(wait_for_box "$pid" "${shown[@]}")" && answer_box "$box" "$key"; do
    shown+=("$box")
    BOXES=$((BOXES + 1))
  done
  deadline=$((SECONDS + TIMEOUT))
  while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  EXIT_STATUS=0
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    EXIT_STATUS=killed
  else
    wait "$pid" || EXIT_STATUS=$?
  fi
}
