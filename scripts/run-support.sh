#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample data into a scratch
# folder (or uses the folder given) and starts korsup, the support console,
# there in this terminal, with the Windows folder (where KORVO.INI names the
# product folder) pointed at the sample.
#   scripts/run-support.sh [sample folder made earlier]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
scratch=${1:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/korsup-sample.XXXXXX")
  "$root/build/app/clasupd-mksample" "$scratch"
fi
cd "$scratch"
WINDIR="$scratch/WINDOWS" exec "$root/build/app/korsup"
