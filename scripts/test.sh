#!/usr/bin/env bash
# Builds and runs the whole test suite: the unit tests (g++, RelWithDebInfo) and a short run of
# every libFuzzer target (clang). Set PAVO_PRESETS to also run e.g. "asan tsan".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)
status=0
for preset in default fuzz ${PAVO_PRESETS:-}; do
  echo "=== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
