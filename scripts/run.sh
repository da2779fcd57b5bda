#!/usr/bin/env bash
# Installs what is needed, builds, and starts the workstation in run/ on its
# embedded default: a SQLite file made from the schema and a local config.ini.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

run="${VELK_RUN_DIR:-$root/run}"
desk_port="${VELK_DESK_PORT:-17001}"
mkdir -p "$run"
if [ ! -f "$run/zeb.db" ]; then
  sqlite3 "$run/zeb.db" < "$root/db/schema.sqlite.sql"
fi
if [ ! -f "$run/config.ini" ]; then
  cat > "$run/config.ini" <<INI
[global]
app_pos=1
speak=0

[database_client]
db_type=QSQLITE
db_file=$run/zeb.db

[OTC_KR]
server=127.0.0.1
port=$desk_port
INI
fi
# qt_zh_CN.qm only names the files it depends on; they must lie beside it.
for qm in qt_zh_CN qtbase_zh_CN qtscript_zh_CN qtmultimedia_zh_CN qtxmlpatterns_zh_CN; do
  cp -n "/usr/share/qt5/translations/$qm.qm" "$run/" 2>/dev/null || true
done

cd "$run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
# The local desk server stands in for the desk's server, on loopback only.
"${BUILD_DIR:-$root/build}/tools/desk_server/desk_server" --port "$desk_port" \
  --db "$run/desk_server.db" --log "$run/log/desk_server" >/dev/null &
desk_pid=$!
trap 'kill "$desk_pid" 2>/dev/null || true' EXIT
"${BUILD_DIR:-$root/build}/Velk_Personal" "$@"
