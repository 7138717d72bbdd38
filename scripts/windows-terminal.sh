#!/usr/bin/env bash
# The Windows build in a terminal: under Wine in a tmux pane a program gets
# a Win32 console (Wine's console on the terminal), so the console backend
# is used for real.
#   1. console_win32_test.exe: the backend's cells, cursor, keys, mouse,
#      control events and title on that console;
#   2. clasupd.exe on the sample data: the confirmation answered with Enter,
#      "Atualizado!" closed with Enter; the run must end with exit code 0 and
#      leave sound tables with as many records as the same run on Linux;
#   3. the browse grid (browse_demo.exe on a table of 1,000 records): its
#      first screen, a page down, a row down, left with Esc on the right
#      record;
#   4. the memo editor (browse_demo.exe ... memo): text typed at its end,
#      saved with Ctrl+W;
#   5. korsup.exe, the support console, on the sample: the folder confirmed,
#      the first menu of the bar opened and closed with Esc, the program
#      left through its confirmation.
# Steps 3 to 5 end with the program's exit code 0, the terminal's modes as
# they were before it and the shell's next output shown (Wine's console
# gives the terminal back).
# What Wine 8's console on a terminal does not pass on: mouse reports (a
# click arrives as the keys of its escape sequence, so none is sent), and
# Home and End as tmux sends them (ESC [1~ and ESC [4~ come as key code 0):
# End is sent as ESC [F, as xterm sends it.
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
# own, the previous one ended); its exit code goes to $work/rc, the
# terminal's modes before and after it to $work/stty.before and .after.
pane() {
  rm -f "$work/rc" "$work/stty.before" "$work/stty.after"
  [ -z "$sock" ] || tmux -L "$sock" kill-server 2>/dev/null
  panes=$((panes + 1))
  sock="korwin$$-$panes"
  tmux -L "$sock" new-session -d -x 80 -y 25 \
    "stty -g > $work/stty.before; $1; rc=\$?; stty -g > $work/stty.after; echo \$rc > $work/rc; echo KOR-FIM; sleep 600"
}
keys() { tmux -L "$sock" send-keys -t 0 "$@"; }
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
# gone TEXT SECONDS: until the pane no longer shows TEXT.
gone() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen | grep -qF "$1" || return 0
    sleep 0.1
  done
  return 1
}
# fail WHAT: reports a failed check with the pane's screen.
fail() {
  echo "FAILED: $1"
  screen
  status=1
}
# given_back NAME: the pane's program has ended with exit code 0 and left
# the terminal's modes as they were.
given_back() {
  local rc
  rc=$(ended 60)
  echo "$1 ended with exit code $rc"
  [ "$rc" = 0 ] || status=1
  if [ -s "$work/stty.before" ] && cmp -s "$work/stty.before" "$work/stty.after"; then
    echo "$1: the terminal's modes are given back"
  else
    echo "FAILED: $1 left the terminal's modes changed"
    status=1
  fi
  wait_for "KOR-FIM" 10 || fail "the shell's output after $1 is not shown"
}
# answer_is FILE WANT WHAT: the answer a demo program wrote into FILE.
answer_is() {
  local got
  got=$(tr -d '\r' <"$1" 2>/dev/null)
  echo "$3: \"$got\""
  [ "$got" = "$2" ] || { echo "FAILED: $3 should be \"$2\""; status=1; }
}
# korvo_for FOLDER: KORVO.INI in Wine's Windows folder names FOLDER.
korvo_for() {
  printf '[VELTAR]\r\nCAMINHO=Z:%s\r\n' "$(echo "$1" | tr / '\\')" >"$korvo"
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
  korvo_for "$work/sample/VELTAR"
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
demo="$root/build-win/lib/console/browse_demo.exe"
echo "--- the browse grid on Wine's console"
mkdir -p "$work/grid"
pane "cd '$work/grid' && '$wine' '$demo' . answer 1000"
# The first screen: the headings and records 1 to 17 (the demo first writes
# and indexes its table).
if wait_for "00000017" 120; then
  first=$(screen)
  for want in " Consulta de registros" " CODE     │ NAME" "│ Dobro" "─────┬─────" " 00000001 │ Registro 1 " \
    "1.50 │         3,00"; do
    grep -qF -- "$want" <<<"$first" || { echo "FAILED: \"$want\" is not on the first screen"; status=1; }
  done
  keys PageDown
  if wait_for "00000034" 20 && gone "00000017" 5; then
    keys Down
    # The second data row's cells are shown in the grid's highlight: no
    # text to wait for, so Esc follows; the keys are read in order.
    keys Escape
  else
    fail "the page down did not show records 18 to 34"
    keys Escape
  fi
else
  fail "no first screen of the grid"
fi
given_back "browse_demo.exe (grid)"
# After the page down the cursor is on the first row (record 18); Down.
answer_is "$work/grid/answer" 19 "the record the grid was left on"

echo "--- the memo editor on Wine's console"
pane "cd '$work/grid' && '$wine' '$demo' . memo-answer 0 memo"
if wait_for "Texto inicial do memorando" 60; then
  keys -H 1b 5b 46  # End
  keys " com uma frase longa que passa da largura"
  if wait_for "passa da largura" 20; then
    keys C-w
  else
    fail "the typed text is not shown"
    keys Escape
  fi
else
  fail "no memo editor"
fi
given_back "browse_demo.exe (memo)"
answer_is "$work/grid/memo-answer" "saved:Texto inicial do memorando com uma frase longa que passa da largura" \
  "what the memo editor gave"

echo "--- korsup.exe, the support console, on Wine's console"
mkdir -p "$work/support"
(cd "$work/support" && "$wine" "$root/build-win/app/clasupd-mksample.exe" . >/dev/null 2>&1)
if [ -d "$work/support/VELTAR" ]; then
  korvo_for "$work/support/VELTAR"
  pane "cd '$work/support' && '$wine' '$root/build-win/app/korsup.exe'"
  if wait_for "Confirme a pasta" 60; then
    keys Enter
    if wait_for "Tabelas" 60; then
      keys Enter
      if wait_for "Navegar e editar tabela" 20; then
        keys Escape
        gone "Navegar e editar tabela" 20 || fail "Esc did not close the menu"
      else
        fail "Enter on the bar did not open the Tabelas menu"
      fi
      keys Escape
      if wait_for "Encerrar o console" 20; then
        keys Enter
      else
        fail "Esc on the bar did not ask to leave"
      fi
    else
      fail "no menu bar"
    fi
  else
    fail "no confirmation of the folder"
  fi
  given_back "korsup.exe"
else
  echo "FAILED: clasupd-mksample.exe wrote no sample"
  status=1
fi
exit $status
