#!/usr/bin/env bash
# Builds the stores tests with ThreadSanitizer into build-tsan (BUILD_TSAN_DIR
# overrides) and runs them. Only what those tests need is built. A race report
# fails the run. Extra arguments run the test program directly with them
# (e.g. --gtest_filter=...); without any, ctest runs the stores label.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_TSAN_DIR:-$root/build-tsan}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# -O1 with line tables: quick to build, fast enough to run, readable reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVELK_TSAN=ON -DVELK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_stores

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
if [ $# -gt 0 ]; then
  exec "$build/tests/test_stores" --gtest_color=no "$@"
fi
ctest --output-on-failure -L stores
