#!/bin/sh
# CTest's emulator for the Windows build: runs a test program under Wine.
# The program's output goes through a file: programs Wine starts on the side
# (its services, its desktop) inherit the program's output and outlive it,
# and CTest, reading a pipe, would wait for them to close it.
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
/usr/lib/wine/wine64 "$@" >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
exit $rc
