#!/usr/bin/env bash
# Builds and runs the whole test suite: a short run of every libFuzzer target (clang), then the
# unit tests (g++, RelWithDebInfo), whose CTest summary closes the output. Set PAVO_PRESETS to
# also run e.g. "asan tsan" after them, PAVO_JOBS to set the number of parallel build and test
# jobs (default: every core). Without a DISPLAY the tests run under a virtual display
# (xvfb-run -a), so none of them is skipped for want of one. CTest prints one line per test and
# the whole output of each test that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs="${PAVO_JOBS:-$(nproc)}"
display=()
if [ -z "${DISPLAY:-}" ]; then
  display=(xvfb-run -a)
  echo "=== no DISPLAY: the tests run under xvfb-run -a"
fi
echo "=== $jobs jobs; presets: fuzz ${PAVO_PRESETS:-} default"
status=0
for preset in fuzz ${PAVO_PRESETS:-} default; do
  echo "=== preset $preset: configure"
  cmake --preset "$preset"
  echo "=== preset $preset: build"
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = fuzz ] && ! ctest --preset fuzz -N | grep -q 'Total Tests: [1-9]'; then
    echo "no fuzz targets yet"
    continue
  fi
  echo "=== preset $preset: test"
  "${display[@]}" ctest --preset "$preset" -j "$jobs" --output-on-failure || status=1
done
exit $status
