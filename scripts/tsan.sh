#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer into build-tsan (BUILD_TSAN_DIR
# overrides) and runs them: the stores tests (ctest label stores), the book
# evaluation cases of the pricing tests (queued solves included), the
# algorithmic-order engine, the trading views fed from another thread, the
# hedge managers' ticks against the desk's edits, flats and reloads and
# against the workers building their calculators, and the risk monitor's updates against
# ticks (and, with --quotes, the snowball comparison's batch notices), and the
# links, dispatch and desk server cases of the net tests. Only
# what those tests need is built. A race report fails the run.
# Extra arguments run a test program directly with them (e.g.
# --gtest_filter=...): the stores program, or the pricing, trading, desk-risk,
# quotes or net program when the first argument is --pricing, --trading,
# --desk_risk, --quotes or --net.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_TSAN_DIR:-$root/build-tsan}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

program=stores
if [ "${1:-}" = "--pricing" ] || [ "${1:-}" = "--trading" ] || [ "${1:-}" = "--desk_risk" ] ||
   [ "${1:-}" = "--quotes" ] || [ "${1:-}" = "--net" ]; then
  program="${1#--}"
  shift
fi
# The pricing cases that run worker and chunk threads (the grid storage cases run
# the implied-volatility batch on chunk threads).
pricing_threads='*PDEManager*:*ChunkTest*:*ModeCallback*:*FailedSolve*:*EvaluateTrade*:PDEEvaluatorTest.*:*SnowballIV*:*NoResultTest*:GridStorage*'

net_threads='Application*:Message*:JsonDispatch.*:DispatchFlood.*:PushDispatch.*:DeskServer.*:DeskPeerLimits.*:DeskQuery.*:DeskFeedDay.*:DeskServerClock.*:LocalExchange.*:Login.*:FragmentAssembler.*:Frames/*'

# -O1 with line tables: quick to build, fast enough to run, readable reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVELK_TSAN=ON -DVELK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VELK_JOBS:-$(nproc)}" --target test_stores test_pricing test_trading test_desk_risk \
  test_net desk_server $([ "$program" = quotes ] && echo test_quotes)

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
if [ $# -gt 0 ]; then
  exec "$build/tests/test_$program" --gtest_color=no "$@"
fi
# One program's cases; its output is shown only when one fails, races or
# hangs (a case that waits past half an hour is a hang).
cases() {
  local log="$build/tsan-$1.log"
  if ! timeout 1800 "$build/tests/test_$1" --gtest_color=no --gtest_brief=1 --gtest_filter="$2" >"$log" 2>&1; then
    cat "$log" >&2
    echo "test_$1 under ThreadSanitizer failed (output above)" >&2
    exit 1
  fi
  echo "$3: no race reported"
}
if [ "$program" = stores ]; then
  ctest --output-on-failure --timeout 1800 -L stores
fi
# The net cases whose links, dispatch and desk server run threads; the
# dialogs', the chaos link's and the counter's cases run them too, through these
# same links, and wait on the start dialog's guards, which a slowed run outlasts.
cases net "$net_threads" "net link, dispatch and desk server cases"
cases pricing "$pricing_threads" "pricing thread cases"
cases trading 'ViewsFromAnotherThread.*:AlgoTraderThreads.*' "trading view and algorithmic-order thread cases"
cases desk_risk 'HedgeThreads.*:DeskHedgeThreads.*:RiskMonitorThreads.*' "desk risk thread cases"
if [ "$program" = quotes ]; then
  cases quotes 'ResponseWindows.Snowball*' "snowball comparison thread cases"
fi
