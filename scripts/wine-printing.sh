#!/usr/bin/env bash
# The Windows printing path under Wine against a real print system: Wine's
# spooler shows the queues of the CUPS scheduler that CUPS_SERVER names, so
# a private scheduler (its configuration, spool and logs in a scratch
# folder, on a loopback port) gets a raw queue whose device appends each
# job's bytes to a file, and spooler_test.exe prints through OpenPrinter /
# StartDocPrinter (RAW) / WritePrinter and checks what reached that file.
# Called by scripts/test-windows.sh; needs build-win and cupsd, lpadmin,
# lpstat (scripts/deps.d/printing.txt). KEEP=1 keeps the scratch folder
# (the scheduler's logs, the device's file).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-env.sh"
exe="$root/build-win/lib/platform/spooler_test.exe"
[ -f "$exe" ] || { echo "wine-printing: $exe is missing"; exit 1; }
[ -x /usr/sbin/cupsd ] && command -v lpadmin >/dev/null && command -v lpstat >/dev/null ||
  { echo "wine-printing: cupsd, lpadmin or lpstat is not installed"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-printing.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# The scheduler runs the device's backend as its own user (lp): it must
# reach the backend and the device's file through the scratch folder.
chmod 755 "$work"
mkdir -p "$work"/{root,bin/backend,spool,cache,state,log,out}
chmod 777 "$work/out"
ln -s /usr/lib/cups/daemon "$work/bin/daemon"  # cups-exec starts the backends from there
cat >"$work/bin/backend/capture" <<'EOF'
#!/bin/sh
# capture:PATH - appends the job's bytes to PATH
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Capture"'; exit 0; }
out="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
EOF
chmod 755 "$work/bin/backend/capture"
cat >"$work/cups-files.conf" <<EOF
FileDevice Yes
ServerRoot $work/root
ServerBin $work/bin
DataDir /usr/share/cups
RequestRoot $work/spool
TempDir $work/spool
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
EOF

# A free port: the scheduler is started on one after another until one
# comes up (lpstat -r tells).
server=""
for attempt in 0 1 2 3 4; do
  port=$((20000 + ($$ * 7 + attempt * 131) % 30000))
  cat >"$work/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel warn
WebInterface No
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  /usr/sbin/cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
  pid=$!
  for ((i = 0; i < 200; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -qx "scheduler is running"; then
      server="127.0.0.1:$port"
      break 2
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$server" ] || { echo "wine-printing: the private cupsd did not come up"; exit 1; }

queue=KORRAW
lpadmin -h "$server" -p "$queue" -E -v "capture:$work/out/$queue.prn" -m raw 2>/dev/null ||
  { echo "wine-printing: lpadmin could not add the queue"; exit 1; }
echo "private CUPS on $server, queue $queue"

export CUPS_SERVER="$server" KOR_SPOOLER_QUEUE="$queue"
KOR_SPOOLER_OUT="Z:$(echo "$work/out/$queue.prn" | tr / '\\')"
export KOR_SPOOLER_OUT
"$wine" "$exe" >"$work/log/test.log" 2>&1
rc=$?
tr -d '\r' <"$work/log/test.log" | grep -E '^\[ +(OK|FAILED|SKIPPED|PASSED) +\]|Failure|Expected|Which is|Value of'
if [ "$rc" != 0 ] || grep -q 'SKIPPED' "$work/log/test.log"; then
  echo "spooler_test.exe with the private CUPS: exit code $rc"
  exit 1
fi
exit 0
