#!/usr/bin/env bash
# The update run of the sample data on Linux and on Windows (under Wine),
# both in-process on a headless console with the same scripted keys and the
# same fixed clock (clasupd-scripted), then the files each left in the
# product folder compared byte for byte: the tables, their memo files and
# indexes, and the backup. The samples each side wrote before the run are
# compared too (the engine writes the same bytes on both).
#
#   scripts/compare-sample-run.sh     (needs build/ and build-win/)
#
# The tables may differ only in the fields that name the machine and the
# user (Windows writes the computer's name in capitals) and the check key
# that seals them. Exit code 0 when that holds for every file, 1 otherwise;
# KEEP=1 keeps the scratch folder.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lbin="$root/build/app"
wbin="$root/build-win/app"
for p in "$lbin/clasupd-mksample" "$lbin/clasupd-scripted" "$root/build/lib/tables/engine/dbfcheck" "$wbin/clasupd-mksample.exe" "$wbin/clasupd-scripted.exe"; do
  [ -f "$p" ] || { echo "compare-sample-run: $p is missing (build both sides first)"; exit 2; }
done
. "$root/scripts/wine-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sample-run.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"

(cd "$work/linux" && "$lbin/clasupd-mksample" . >/dev/null) || { echo "sample (Linux) failed"; exit 1; }
(cd "$work/windows" && "$wine" "$wbin/clasupd-mksample.exe" . >/dev/null) || { echo "sample (Wine) failed"; exit 1; }
cp -r "$work/linux/VELTAR" "$work/linux-before"
cp -r "$work/windows/VELTAR" "$work/windows-before"

(cd "$work/linux" && "$lbin/clasupd-scripted" --windir WINDOWS >"$work/linux.screen" 2>&1)
lcode=$?
(cd "$work/windows" && "$wine" "$wbin/clasupd-scripted.exe" --windir WINDOWS >"$work/windows.screen" 2>&1)
wcode=$?
status=0
echo "exit codes: Linux $lcode, Wine $wcode"
if [ $lcode -ne 0 ] || [ $wcode -ne 0 ] || grep -q "not given" "$work/linux.screen" "$work/windows.screen"; then
  echo "a run did not answer its dialogues to the end (\"Atualizado!\"):"
  echo "--- Linux"; cat "$work/linux.screen"
  echo "--- Wine"; tr -d '\r' <"$work/windows.screen"
  status=1
fi

# Fields that name the machine and the user, and the check key sealing
# them: Windows writes the computer's name in capitals, so they may differ.
name_fields="TERMINAL USUARIO CHAVE"
dbfcheck="$root/build/lib/tables/engine/dbfcheck"

# names_only A B: true when the two tables differ only in the bytes of the
# name fields (and the header's date).
names_only() {
  local a=$1 b=$2 hlen rlen ranges
  hlen=$(od -An -tu2 -j8 -N2 "$a" | tr -d ' ')
  rlen=$(od -An -tu2 -j10 -N2 "$a" | tr -d ' ')
  # "start end" of each name field within a record (the deleted flag is byte 0).
  ranges=$("$dbfcheck" "$a" | awk -v names="$name_fields" '
    BEGIN { n = split(names, w, " "); for (i = 1; i <= n; i++) want[w[i]] = 1 }
    $NF ~ /^[0-9]+$/ && $(NF-1) == "at" && ($2 in want) { print $NF, $NF + $4 }')
  { cmp -l "$a" "$b" || true; } | awk -v hlen="$hlen" -v rlen="$rlen" -v ranges="$ranges" '
    BEGIN { n = split(ranges, r, "\n"); for (i = 1; i <= n; i++) { split(r[i], p, " "); lo[i] = p[1]; hi[i] = p[2] } }
    { off = $1 - 1
      if (off >= 1 && off <= 3) next                  # the header date
      if (off < hlen) { bad++; next }
      pos = (off - hlen) % rlen; ok = 0
      for (i = 1; i <= n; i++) if (pos >= lo[i] && pos < hi[i]) ok = 1
      if (!ok) bad++ }
    END { exit bad > 0 }'
}

# compare LABEL DIR_A DIR_B: every file of A against B's by name.
compare() {
  local label=$1 a=$2 b=$3 same=0 diff=0
  while IFS= read -r rel; do
    if [ ! -f "$b/$rel" ]; then
      echo "  $label: $rel only on Linux"
      diff=$((diff + 1))
    elif cmp -s "$a/$rel" "$b/$rel"; then
      same=$((same + 1))
    elif [ "${rel##*.}" = DBF ] && names_only "$a/$rel" "$b/$rel"; then
      echo "  $label: $rel differs only in the machine's or user's name and the check key sealing them"
      same=$((same + 1))
    else
      echo "  $label: $rel differs: $(cmp -l "$a/$rel" "$b/$rel" 2>/dev/null | wc -l) bytes, sizes $(stat -c %s "$a/$rel") / $(stat -c %s "$b/$rel")"
      diff=$((diff + 1))
    fi
  done < <(cd "$a" && find . -type f | sed 's|^\./||' | sort)
  while IFS= read -r rel; do
    [ -f "$a/$rel" ] || { echo "  $label: $rel only under Wine"; diff=$((diff + 1)); }
  done < <(cd "$b" && find . -type f | sed 's|^\./||' | sort)
  echo "$label: $same files the same, $diff differ"
  [ $diff -eq 0 ]
}

compare "sample before the run" "$work/linux-before" "$work/windows-before" || status=1
compare "product folder after the run" "$work/linux/VELTAR" "$work/windows/VELTAR" || status=1
if [ $status -eq 0 ]; then
  echo "=== the same tables on both sides"
else
  for side in linux windows; do
    echo "--- $side: the screen the run left"
    tr -d '\r' <"$work/$side.screen" | grep -v '^ *$'
    [ -f "$work/$side/ERRO.LOG" ] && { echo "--- $side: ERRO.LOG"; tr -d '\r' <"$work/$side/ERRO.LOG"; }
  done
  echo "=== DIFFERENCES (the runs are kept in $work)"
  KEEP=1
fi
exit $status
