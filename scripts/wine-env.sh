# Sourced by the Windows scripts: Wine quiet, its prefix in build-win, and
# the program that runs a Windows program ($wine). Needs $root.
export WINEDEBUG=-all
export WINEPREFIX="$root/build-win/wineprefix"
wine=/usr/lib/wine/wine64
