#!/usr/bin/env bash
# Builds and runs the client program. Arguments are passed to Pavo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Pavo
mkdir -p run
cd run
exec ../build/default/PavoCode/client/Pavo "$@"
