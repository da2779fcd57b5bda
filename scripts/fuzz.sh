#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz with clang (fuzzer, address and
# undefined sanitizers) into build-fuzz/ and runs one target for a while.
#   scripts/fuzz.sh [TARGET [SECONDS [WORKERS]]]   (no target: build only; "all": each in turn)
# New inputs go to build-fuzz/corpus/TARGET (the saved corpus in
# tests/fuzz/corpus/TARGET is read too); a failing input lands in
# build-fuzz/findings/TARGET: fix the fault, then copy the input into the saved
# corpus so the replay test keeps it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
target="${1:-}"
seconds="${2:-60}"
workers="${3:-1}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELK_FUZZ=ON -DVELK_BUILD_BENCH=OFF >/dev/null

targets=()
for src in "$root"/tests/fuzz/targets/fuzz_*.cpp; do
  name="$(basename "$src" .cpp)"
  targets+=("${name#fuzz_}")
done
cmake --build "$build" -j "${VELK_JOBS:-3}" --target "${targets[@]/#/fuzz_}"
[ -n "$target" ] || exit 0

run_one() {
  local t="$1"
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "== $t: ${seconds}s, $workers worker(s)"
  # Leaks are checked by the sanitizer builds of the suite, not per input here.
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  QT_QPA_PLATFORM=offscreen \
    "$build/tests/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
      $([ "$workers" -gt 1 ] && echo "-fork=$workers") \
      "$build/corpus/$t" "$root/tests/fuzz/corpus/$t"
}
if [ "$target" = all ]; then
  for t in "${targets[@]}"; do run_one "$t"; done
else
  run_one "$target"
fi
