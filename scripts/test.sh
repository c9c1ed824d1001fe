#!/usr/bin/env bash
# Builds and runs the whole test suite: a short run of every libFuzzer target (clang), then the
# unit tests (g++, RelWithDebInfo), whose CTest summary closes the output. Set PAVO_PRESETS to
# also run e.g. "asan tsan" after them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)
status=0
for preset in fuzz ${PAVO_PRESETS:-} default; do
  echo "=== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = fuzz ] && ! ctest --preset fuzz -N | grep -q 'Total Tests: [1-9]'; then
    echo "no fuzz targets yet"
    continue
  fi
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
