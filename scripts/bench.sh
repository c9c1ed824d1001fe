#!/usr/bin/env bash
# Builds and runs every benchmark (RelWithDebInfo). Arguments go to each benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
find build/default -type f -executable -name '*Benchmark*' | sort | while read -r b; do
  echo "=== $b"
  "$b" "$@"
done
