#!/usr/bin/env bash
# A fresh Wine prefix for the Windows tests, sourced by the scripts that need one:
#
#   source tests/windows/wine-prefix.sh
#   trap end_wine_prefix EXIT   # first, so that a set-up that fails half-way leaves nothing behind
#   start_wine_prefix
#
# start_wine_prefix sets WINEPREFIX (a temporary folder), WINEDEBUG and a Japanese locale, so that
# Wine's ANSI code page is 932 as on the users' machines, and starts a private Xvfb (DISPLAY) and
# Wine's server once, for good. end_wine_prefix ends whatever of the three it started.

# What start_wine_prefix has made so far: end_wine_prefix touches nothing else, not a WINEPREFIX
# that the caller's environment names.
TEST_PREFIX=""
XVFB_PID=""

# end_wine_prefix: the caller's exit trap, safe at any point of the set-up: ends Wine's server with
# its programs, then the display, and removes the prefix.
end_wine_prefix() {
  set +e
  if [[ -n "$TEST_PREFIX" ]]; then
    WINEPREFIX="$TEST_PREFIX" wineserver -k 2>/dev/null
    WINEPREFIX="$TEST_PREFIX" wineserver -w 2>/dev/null
    # A Wine program that was starting as the server ended (the prefix's set-up failing just
    # after wineboot) waits for ever without one: whatever still has the prefix in its
    # environment was started by us, and is killed.
    local pid
    for pid in $(env -u WINEPREFIX grep -lsxzF "WINEPREFIX=$TEST_PREFIX" /proc/[0-9]*/environ |
      cut -d/ -f3); do
      kill -KILL "$pid" 2>/dev/null
    done
  fi
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  if [[ -n "$TEST_PREFIX" ]]; then rm -rf "$TEST_PREFIX"; fi
}

# One display for the whole run, there before the tests' Wine server starts: a desktop that Wine
# starts without one cannot show windows, and its message boxes return at once as if answered No.
# Xvfb picks a free display itself and writes its number once it accepts connections, so parallel
# runs cannot race for the same number.
start_xvfb() {
  local number log
  number="$(mktemp)" log="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >"$log" 2>&1 &
  XVFB_PID=$!
  local deadline=$((SECONDS + 30))
  while [[ ! -s "$number" ]]; do
    if ((SECONDS >= deadline)) || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$log" >&2
      rm -f "$number" "$log"
      exit 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$number")"
  export DISPLAY
  rm -f "$number" "$log"
}

# quietly DESCRIPTION COMMAND...: runs COMMAND with Wine's chatter kept aside, shown with
# DESCRIPTION when it fails.
quietly() {
  local description="$1" log
  shift
  log="$(mktemp)"
  if ! "$@" </dev/null >"$log" 2>&1; then
    echo "wine-prefix.sh: $description failed:" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

WINE32_SCRIPT="$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine32.sh"

# The prefix is made where Wine runs 32-bit programs (scripts/wine32.sh), so that it has its 32-bit
# half, and everything its set-up started has ended (wineserver -w) before the tests' persistent
# server starts. The server and the services started for it keep the descriptors they were
# started with: they must not hold on to anyone's output (CTest reads a test's to its end, and
# would wait for ever).
start_wine_prefix() {
  TEST_PREFIX="${TAVIMO_WINEPREFIX:-$(mktemp -d /tmp/tavimo-wine.XXXXXX)}"
  export WINEPREFIX="$TEST_PREFIX"
  mkdir -p "$WINEPREFIX"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
  # Wine takes its ANSI code page from the locale; generate the Japanese one if it is missing.
  locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
  export LC_ALL=ja_JP.UTF-8

  # wine32.sh's own set-up first, with what it has to say, before Wine's chatter is kept aside.
  bash "$WINE32_SCRIPT" true
  quietly "making the Wine prefix" bash "$WINE32_SCRIPT" wine wineboot -i
  quietly "waiting for the prefix's set-up to end" wineserver -w
  start_xvfb
  quietly "starting Wine's server" wineserver -p
  # Message boxes under Xvfb without a window manager close promptly only when Wine manages its
  # windows itself; Japanese text needs a font link to a CJK font.
  quietly "telling Wine to manage its windows itself" \
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  quietly "linking a CJK font" \
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
    /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f
}
