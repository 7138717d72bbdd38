#!/usr/bin/env bash
# The Windows build and its tests under Wine:
#   1. cross-compiles the whole product with mingw-w64 into build-win (static,
#      so clasupd.exe runs on a bare Windows);
#   2. runs every test program under Wine through CTest (the cross-compiling
#      emulator), with the headless console;
#   3. runs the console backend's tests, clasupd.exe on the sample, the
#      browse grid, the memo editor and korsup.exe under Wine in a terminal
#      (tmux), where they get a Win32 console (windows-terminal.sh);
#   3b. prints raw jobs through the Windows spooler to a private CUPS
#      scheduler, which Wine's spooler reaches (wine-printing.sh);
#   4. when the Linux build (build/) is there, runs the update run of the
#      sample on both sides and compares the tables (compare-sample-run.sh).
# Wine's prefix lives in build-win/wineprefix; WINEDEBUG=-all keeps Wine quiet.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. "$root/scripts/wine-env.sh"
status=0

scripts/build.sh build-win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_BENCH=OFF || exit 1

# clasupd.exe must run on a bare Windows: it may import Windows' own DLLs,
# none of the compiler's runtime (libstdc++-6.dll, libgcc_s, libwinpthread).
dlls=$(x86_64-w64-mingw32-objdump -p build-win/app/clasupd.exe | sed -n 's/^\s*DLL Name: //p' | sort -u)
echo "clasupd.exe imports: $(echo $dlls)"
if echo "$dlls" | grep -qi '^lib'; then
  echo "clasupd.exe needs the compiler's runtime DLLs: not linked statically"
  status=1
fi

# The first start of Wine creates its prefix; do it once before the tests,
# without the .NET and HTML engines nothing here needs.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" cmd /c exit >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true  # until the prefix is written
fi
# One Wine server for the whole step: programs start faster, and none meets
# a server that is just shutting down after the previous program ended.
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null' EXIT
start=$(date +%s)
ctest --test-dir build-win -j"$(nproc)" --output-on-failure --timeout 900 || status=1
echo "tests under Wine: $(( $(date +%s) - start )) s"

echo "--- in a terminal"
scripts/windows-terminal.sh || status=1

echo "--- printing through the spooler to a private CUPS"
scripts/wine-printing.sh || status=1

if [ -x build/app/clasupd-scripted ] && [ -x build/app/clasupd-mksample ] && [ -x build/lib/tables/engine/dbfcheck ]; then
  echo "--- the sample's update run, Linux against Wine"
  scripts/compare-sample-run.sh || status=1
else
  echo "--- no Linux build in build/: the sample's update run is not compared (scripts/build.sh build first)"
fi
exit $status
