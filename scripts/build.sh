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
# A configured tree is configured again only when asked for something (extra
# arguments, another build type): ninja re-runs CMake itself when a CMake file
# changed.
build_type="${BUILD_TYPE:-RelWithDebInfo}"
if [ $# -gt 0 ] || [ ! -f "$build/build.ninja" ] ||
   ! grep -qx "CMAKE_BUILD_TYPE:STRING=$build_type" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
fi
# build-output.log keeps the output of the last build that did something: a
# start with nothing to build (run.sh beside a test run) leaves it alone.
log="$build/build-output.log"
this_log="$(mktemp "$build/build-output.XXXXXX")"
trap 'rm -f "$this_log"' EXIT
status=0
cmake --build "$build" -j "${VELK_JOBS:-$(nproc)}" 2>&1 | tee "$this_log" || status=$?
if ! grep -qx "ninja: no work to do." "$this_log"; then
  cp "$this_log" "$log"
fi
[ "$status" = 0 ] || exit "$status"
if [ "${CI:-}" = true ] || [ "${VELK_FAIL_ON_WARNINGS:-0}" = 1 ]; then
  if grep -q "warning:" "$this_log"; then
    echo "build: the compiler warned (lines above); the build must be warning-free" >&2
    grep "warning:" "$this_log" | sort -u >&2
    exit 1
  fi
fi
