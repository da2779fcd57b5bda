#!/usr/bin/env bash
# Installs what is needed, builds, starts a throw-away MariaDB on loopback and
# runs every test. Extra arguments go to ctest (e.g. -L foundation).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

tmp="$(mktemp -d /tmp/velk-test.XXXXXX)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cleanup() { "$root/scripts/mariadb-test-server.sh" stop "$tmp/mariadb" || true; rm -rf "$tmp"; }
trap cleanup EXIT
"$root/scripts/mariadb-test-server.sh" start "$tmp/mariadb" "$port"

export VELK_TEST_MYSQL_HOST=127.0.0.1
export VELK_TEST_MYSQL_PORT="$port"
export VELK_TEST_MYSQL_USER=velk
export VELK_TEST_MYSQL_PASSWORD=velk-test
export VELK_TEST_REQUIRE_MYSQL=1
export VELK_TEST_TMP="$tmp"

cd "${BUILD_DIR:-$root/build}"
# A program still running after 45 minutes hangs: ctest ends it and shows its output.
ctest --output-on-failure --timeout 2700 -j "$(nproc)" "$@"

# The input-handling tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# leak checks on, when no label is given. VELK_SKIP_ASAN=1 skips it.
if [ "${VELK_SKIP_ASAN:-0}" != 1 ] && [ $# -eq 0 ]; then
  "$root/scripts/asan.sh" --input-handling
fi

# The stores', the book evaluation's and the links' threads under
# ThreadSanitizer, when their tests are part of this run (no label given, or
# one naming stores, pricing or net). VELK_SKIP_TSAN=1 skips it.
if [ "${VELK_SKIP_TSAN:-0}" != 1 ] && { [ $# -eq 0 ] || [[ " $* " == *stores* ]] || [[ " $* " == *pricing* ]] || [[ " $* " == *net* ]]; }; then
  "$root/scripts/tsan.sh"
fi
