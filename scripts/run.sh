#!/usr/bin/env bash
# Builds and runs the client program. Arguments are passed to Pavo. PAVO_JOBS sets the number of
# parallel build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
jobs="${PAVO_JOBS:-$(nproc)}"
echo "=== configure (preset default)"
cmake --preset default
echo "=== build Pavo with $jobs jobs"
cmake --build --preset default -j "$jobs" --target Pavo
mkdir -p run
cd run
echo "=== run build/default/PavoCode/client/Pavo in $PWD"
exec ../build/default/PavoCode/client/Pavo "$@"
