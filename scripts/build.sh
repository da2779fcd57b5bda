#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR overrides). The build is kept
# free of compiler warnings: under CI (or VELK_FAIL_ON_WARNINGS=1) a warning
# fails it. The compiler cache replays warnings of cached objects, so a fresh
# tree sees every one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
# A clone in another folder (CI, a second work tree) shares the cache: the
# build folder is left out of the hash (it only names the debug info's
# compilation folder).
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
log="$build/build-output.log"
cmake --build "$build" -j "${VELK_JOBS:-$(nproc)}" 2>&1 | tee "$log"
if [ "${CI:-}" = true ] || [ "${VELK_FAIL_ON_WARNINGS:-0}" = 1 ]; then
  if grep -q "warning:" "$log"; then
    echo "build: the compiler warned (lines above); the build must be warning-free" >&2
    grep "warning:" "$log" | sort -u >&2
    exit 1
  fi
fi
