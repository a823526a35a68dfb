#!/usr/bin/env bash
# Prepares a fresh Wine prefix for the Windows tests: sourced by the scripts that need one.
# Sets WINEPREFIX (a temporary folder, removed on exit), WINEDEBUG and a Japanese locale, so that
# Wine's ANSI code page is 932 as on the users' machines, and starts Wine's server once, for good.
# Wine takes its ANSI code page from the locale; generate the Japanese one if it is missing.
locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
export WINEPREFIX="${TAVIMO_WINEPREFIX:-$(mktemp -d /tmp/tavimo-wine.XXXXXX)}"
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
export LC_ALL=ja_JP.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
# The prefix is made where Wine runs 32-bit programs (scripts/wine32.sh), so that it has its 32-bit
# half, and everything its set-up started has ended (wineserver -w) before the tests' persistent
# server starts. The server and the services started for it keep the descriptors they were
# started with: they must not hold on to anyone's output.
wine32="$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine32.sh"
bash "$wine32" true  # its set-up, with what it has to say, before Wine's chatter is silenced
bash "$wine32" wine wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
# Message boxes under Xvfb without a window manager close promptly only when Wine manages its
# windows itself; Japanese text needs a font link to a CJK font.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
  /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1
