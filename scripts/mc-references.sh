#!/usr/bin/env bash
# Regenerates the Monte Carlo references of the pricing tests
# (tests/pricing/Dh004Reference.h, and tests/pricing_ui/Dc002Reference.h) with the repository's own seeded Monte Carlo:
# 4 million antithetic paths a figure on the demo desk's schedule, and 32 million a
# case near and on the snowball's levels, where a gamma's error shrinks slowly. A
# quarter of an hour or more on three threads: the tests read the stored figures and
# never run this.
#   scripts/mc-references.sh [paths] [demo day yyyy-MM-dd] [paths near the levels]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target mc_references -j "${VELK_JOBS:-2}"
"$build/tools/mc_references/mc_references" "$root/tests/pricing/Dh004Reference.h" "${1:-4000000}" "${2:-2026-12-14}" "${3:-32000000}"
# The demo's client snowball DC002 on its own year (tests/pricing_ui/Dc002Reference.h):
# two figures, a minute or so.
"$build/tools/mc_references/mc_references" --client-snowball "$root/tests/pricing_ui/Dc002Reference.h" "${1:-4000000}" "${2:-2026-12-14}"
