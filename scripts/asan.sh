#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan (BUILD_ASAN_DIR overrides) and runs the whole test suite there,
# leak checks on. Reports go to files, so one from a program a test starts
# (Velk_Personal, desk_server, UPDATER) fails the run as well as one from a
# test program. Run by scripts/test.sh after ctest, with the same MariaDB
# settings in the environment. Extra arguments go to ctest.
# --input-handling builds and runs only the tests of the code that reads
# outside input (the ground floor's readers and SQL text, the links and the
# desk server, the updater, the fuzz corpus): what scripts/test.sh runs, as
# the whole suite twice over does not fit the CI time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_ASAN_DIR:-$root/build-asan}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# -O1 with line tables: quick to build, fast enough to run, readable reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVELK_ASAN=ON -DVELK_BUILD_BENCH=OFF >/dev/null
targets=()
labels=()
if [ "${1:-}" = "--input-handling" ]; then
  shift
  targets=(--target test_foundation test_net test_updater test_corpus desk_server UPDATER)
  labels=(-L '^(foundation|net|updater|corpus)$')
fi
cmake --build "$build" -j "${VELK_JOBS:-$(nproc)}" "${targets[@]}"

reports="$(mktemp -d /tmp/velk-asan.XXXXXX)"
trap 'rm -rf "$reports"' EXIT
common="halt_on_error=1 log_path=$reports/report"
# intercept_tls_get_addr=0: LeakSanitizer's tracer can fault reading a
# finished thread's dynamic TLS at exit ("Tracer caught signal 11"), which
# fails a clean run; pointers held only in dynamic TLS then read as leaks.
export ASAN_OPTIONS="$common detect_leaks=1 abort_on_error=0 intercept_tls_get_addr=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="$common print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"

# The tests that draw on an X server: the OpenGL cases and the every-window
# test, which opens the OpenGL windows too.
x_tests='(_opengl|^program)$'

cd "$build"
status=0
ctest --output-on-failure --timeout 2700 -j "$(nproc)" "${labels[@]}" -E "$x_tests" "$@" || status=$?
# The OpenGL windows run under Xvfb on Mesa's driver, which is unloaded
# before the leak check: what it keeps shows with no frame of ours past the
# allocation, and cannot be told apart from ours, so those tests run with
# leak checks off (address and undefined checks stay).
if [ ${#labels[@]} -eq 0 ]; then
  ASAN_OPTIONS="$ASAN_OPTIONS detect_leaks=0" \
    ctest --output-on-failure --timeout 2700 -j "$(nproc)" -R "$x_tests" "$@" || status=$?
fi

shopt -s nullglob
found=("$reports"/report*)
if [ ${#found[@]} -gt 0 ]; then
  for f in "${found[@]}"; do
    echo "==== sanitizer report: $(basename "$f")"
    cat "$f"
  done
  echo "asan: ${#found[@]} sanitizer report(s)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
echo "asan: the suite ran clean under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
