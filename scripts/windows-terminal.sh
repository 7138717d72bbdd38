#!/usr/bin/env bash
# The Windows build in a terminal: under Wine in a tmux pane a program gets
# a Win32 console (Wine's console on the terminal), so the console backend
# is used for real.
#   1. console_win32_test.exe: the backend's cells, cursor, keys, mouse,
#      control events and title on that console;
#   2. clasupd.exe on the sample data: the confirmation answered with Enter,
#      "Atualizado!" closed with Enter; the run must end with exit code 0 and
#      leave sound tables with as many records as the same run on Linux.
# Called by scripts/test-windows.sh; needs build-win (and build/ for step 2).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-env.sh"
sock=""
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-terminal.XXXXXX")
korvo="$WINEPREFIX/drive_c/windows/KORVO.INI"
panes=0
cleanup() {
  [ -z "$sock" ] || tmux -L "$sock" kill-server 2>/dev/null
  rm -f "$korvo"
  rm -rf "$work"
}
trap cleanup EXIT
command -v tmux >/dev/null || { echo "windows-terminal: no tmux"; exit 1; }
status=0

# pane COMMAND: runs COMMAND in a fresh 80 x 25 pane (a tmux server of its
# own, the previous one ended); its exit code goes to $work/rc.
pane() {
  rm -f "$work/rc"
  [ -z "$sock" ] || tmux -L "$sock" kill-server 2>/dev/null
  panes=$((panes + 1))
  sock="korwin$$-$panes"
  tmux -L "$sock" new-session -d -x 80 -y 25 "$1; echo \$? > $work/rc; sleep 600"
}
screen() { tmux -L "$sock" capture-pane -p -t 0 2>/dev/null; }
# wait_for TEXT SECONDS: until the pane shows TEXT.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen | grep -qF "$1" && return 0
    sleep 0.1
  done
  return 1
}
# ended SECONDS: until the pane's command has ended; its exit code on stdout.
ended() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    [ -s "$work/rc" ] && { cat "$work/rc"; return 0; }
    sleep 0.1
  done
  echo timeout
  return 1
}

echo "--- the console backend on Wine's console"
pane "cd '$work' && '$wine' '$root/build-win/lib/console/win32/console_win32_test.exe' > '$work/console.log' 2>&1"
rc=$(ended 120)
tr -d '\r' <"$work/console.log" | grep -E '^\[ +(OK|FAILED|SKIPPED|LIMIT|PASSED) +\]|Failure|Expected|Which is'
if [ "$rc" != 0 ] || grep -q 'SKIPPED' "$work/console.log"; then
  echo "console_win32_test on Wine's console: exit code $rc"
  status=1
fi

echo "--- clasupd.exe on the sample in a terminal"
if [ -x "$root/build/app/clasupd-mksample" ] && [ -x "$root/build/app/clasupd-scripted" ]; then
  mkdir -p "$work/sample" "$work/linux"
  "$root/build/app/clasupd-mksample" "$work/sample" >/dev/null
  "$root/build/app/clasupd-mksample" "$work/linux" >/dev/null
  (cd "$work/linux" && "$root/build/app/clasupd-scripted" --windir WINDOWS >/dev/null 2>&1)
  # Wine keeps the Windows folder in its prefix: KORVO.INI goes there.
  printf '[VELTAR]\r\nCAMINHO=Z:%s\r\n' "$(echo "$work/sample/VELTAR" | tr / '\\')" >"$korvo"
  pane "cd '$work/sample' && '$wine' '$root/build-win/app/clasupd.exe'"
  if wait_for "Confirme a pasta" 60; then
    tmux -L "$sock" send-keys -t 0 Enter
    if wait_for "Atualizado!" 120; then
      tmux -L "$sock" send-keys -t 0 Enter
    else
      echo "no \"Atualizado!\":"; screen; status=1
    fi
  else
    echo "no confirmation:"; screen; status=1
  fi
  rc=$(ended 60)
  echo "clasupd.exe ended with exit code $rc"
  [ "$rc" = 0 ] || status=1
  for t in RICLAS RICLA9; do
    got=$("$root/build/lib/tables/engine/dbfcheck" "$work/sample/VELTAR/$t.DBF" | grep '^checked')
    want=$("$root/build/lib/tables/engine/dbfcheck" "$work/linux/VELTAR/$t.DBF" | grep '^checked')
    echo "$t: $got (Linux: ${want#checked: })"
    [ "$got" = "$want" ] && [ "${got%sound}" != "$got" ] || status=1
  done
else
  echo "no Linux build in build/: skipped (scripts/build.sh build first)"
fi
exit $status
