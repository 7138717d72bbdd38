#!/usr/bin/env bash
# Sets two programs against each other on one table and prints what each
# saw: a Linux process against a Windows process under Wine (both ways),
# and for reference two Windows processes under Wine and two Linux
# processes. Each case gives a fresh copy of the sample's RICLAS to a
# holder, which takes its locks (or opens the table exclusively) and
# waits, and then to a tester, which tries to get in its way.
#
#   scripts/lock-interop.sh     (after scripts/build.sh build and scripts/test-windows.sh)
#
# A report, not a test: Wine's share modes and locks live in its own server,
# so what a Linux process sees of them is Wine's business (see
# docs/windows.md). Exit code 0 unless a program is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lin="$root/build/lib/tables/engine/tablelock"
win="$root/build-win/lib/tables/engine/tablelock.exe"
mksample="$root/build/app/clasupd-mksample"
for p in "$lin" "$win" "$mksample"; do
  [ -x "$p" ] || [ -f "$p" ] || { echo "lock-interop: $p is missing (build both sides first)"; exit 2; }
done
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/lock-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$mksample" "$work/sample" >/dev/null
template="$work/sample/VELTAR/RICLAS.DBF"

# run SIDE ARGS...: tablelock on Linux (L) or under Wine (W), in $work/case.
run() {
  local side=$1
  shift
  if [ "$side" = L ]; then (cd "$work/case" && "$lin" "$@"); else (cd "$work/case" && "$wine" "$win" "$@"); fi
}

# one LABEL HOLDER_SIDE "HOLDER ARGS" TESTER_SIDE "TESTER ARGS" EXPECTED
# EXPECTED is what the tester should print for its last step on one system.
one() {
  local label=$1 hs=$2 hargs=$3 ts=$4 targs=$5 expected=$6
  rm -rf "$work/case"
  mkdir -p "$work/case"
  cp "$template" "$work/case/T.DBF"
  cp "${template%.DBF}.FPT" "$work/case/T.FPT"
  # shellcheck disable=SC2086
  run "$hs" $hargs t ready w done >"$work/holder.out" 2>&1 &
  local holder=$!
  local waited=0
  while [ ! -e "$work/case/ready" ] && kill -0 "$holder" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  local got
  if [ -e "$work/case/ready" ]; then
    # shellcheck disable=SC2086
    run "$ts" $targs >"$work/tester.out" 2>&1
    got=$(tr -d '\r' <"$work/tester.out" | tail -1)
  else
    got="(holder did not get ready: $(tr -d '\r' <"$work/holder.out" | tr '\n' ' '))"
  fi
  touch "$work/case/done"
  wait "$holder" 2>/dev/null
  local verdict="as on one system"
  [ "$got" = "$expected" ] || verdict="DIFFERS (one system: $expected)"
  printf '%-34s %s->%s  %-12s %s\n' "$label" "$hs" "$ts" "$got" "$verdict"
}

cases() {
  local hs=$1 ts=$2
  one "record lock vs same record"      "$hs" "T.DBF r 5"   "$ts" "T.DBF r 5"    "r 5 busy"
  one "record lock vs other record"     "$hs" "T.DBF r 5"   "$ts" "T.DBF r 6"    "r 6 ok"
  one "record lock vs file lock"        "$hs" "T.DBF r 5"   "$ts" "T.DBF f"      "f busy"
  one "file lock vs record lock"        "$hs" "T.DBF f"     "$ts" "T.DBF r 7"    "r 7 busy"
  one "released record lock vs it"      "$hs" "T.DBF r 5 u" "$ts" "T.DBF r 5"    "r 5 ok"
  one "released file lock vs file lock" "$hs" "T.DBF f u"   "$ts" "T.DBF f"      "f ok"
  one "file lock vs append"             "$hs" "T.DBF f"     "$ts" "T.DBF a"      "a busy"
  one "append byte vs append"           "$hs" "T.DBF b"     "$ts" "T.DBF a"      "a busy"
  one "appended record vs its lock"     "$hs" "T.DBF a"     "$ts" "T.DBF r 301"  "r 301 busy"
  one "appended record vs next append"  "$hs" "T.DBF a"     "$ts" "T.DBF a"      "a 302 ok"
  one "exclusive open vs shared open"   "$hs" "-x T.DBF"    "$ts" "T.DBF"        "open busy"
  one "shared open vs exclusive open"   "$hs" "T.DBF"       "$ts" "-x T.DBF"     "open busy"
  one "exclusive open vs exclusive open" "$hs" "-x T.DBF"   "$ts" "-x T.DBF"     "open busy"
  one "shared open vs shared open"      "$hs" "T.DBF"       "$ts" "T.DBF"        "open ok"
}

echo "case                               who    tester saw   verdict"
for pair in "L L" "W W" "L W" "W L"; do
  # shellcheck disable=SC2086
  cases $pair
done
