#!/usr/bin/env bash
# Installs what is needed, builds, and starts the workstation in run/ on its
# embedded default: a SQLite file made from the schema and a local config.ini,
# with the local desk server (demo data) on a free loopback port beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

run="${VELK_RUN_DIR:-$root/run}"
mkdir -p "$run/log"
# A new database gets the schema; an older one the tables it lacks (the
# statements on existing tables fail and are skipped).
new_db=0
[ -f "$run/zeb.db" ] || new_db=1
sqlite3 "$run/zeb.db" < "$root/db/schema.sqlite.sql" 2>/dev/null || true
if [ "$new_db" = 1 ]; then
  # The demo user's trading account 10001: funds, positions, exchanges.
  sqlite3 "$run/zeb.db" < "$root/db/demo_accounts.sql"
  # The structures the pricing windows can add (vanilla and snowball).
  sqlite3 "$run/zeb.db" < "$root/db/demo_structure_catalogue.sql"
  # Their descriptions and payoff sketches ("结构与参数").
  sqlite3 "$run/zeb.db" < "$root/db/demo_structure_info.sql"
  # The holidays of the demo calendar first: the calendar rows below leave
  # them closed, and the demo trades observe on open days only.
  "${BUILD_DIR:-$root/build}/tools/desk_server/desk_server" --calendar-closes | sqlite3 "$run/zeb.db"
  # The 2023 history of the CSI 500 index and its snowball benchmark (the desk
  # server sends the later days), and the trading calendar, for the snowball
  # index window.
  sqlite3 "$run/zeb.db" < "$root/db/demo_snowball_index.sql"
  # The demo desk's books and OTC trades, their calendar, margins and
  # "Brennic估值" curves (the desk hedge panel and the risk monitors show them);
  # the trades are those of demo_trades.sql, run on the same connection.
  cat "$root/db/demo_trades.sql" "$root/db/demo_desk_risk.sql" | sqlite3 "$run/zeb.db"
fi
# Demo rows go only into a database made here: a later start never writes over
# the user's own. The market rows (closes up to the last open day, vanilla
# valuations from them, the hedge links and their securities) are the desk
# server's: the start dialog's synchronisation brings them, as a desk's own would.
if [ ! -f "$run/config.ini" ]; then
  cat > "$run/config.ini" <<INI
[global]
app_pos=1
speak=0

[database_client]
db_type=QSQLITE
db_file=$run/zeb.db
INI
fi
# qt_zh_CN.qm only names the files it depends on; they must lie beside it.
for qm in qt_zh_CN qtbase_zh_CN qtscript_zh_CN qtmultimedia_zh_CN qtxmlpatterns_zh_CN; do
  cp -n "/usr/share/qt5/translations/$qm.qm" "$run/" 2>/dev/null || true
done

# The local desk server stands in for the desk's server, on loopback only, with
# its demo data; port 0 lets it take a free port (VELK_DESK_PORT chooses one).
desk_out="$run/log/desk_server.out"
: > "$desk_out"
"${BUILD_DIR:-$root/build}/tools/desk_server/desk_server" --port "${VELK_DESK_PORT:-0}" \
  --db "$run/desk_server.db" --log "$run/log/desk_server" --tick-feed ${VELK_ALL_DAY_MARKET:+--all-day-market} --market-days >"$desk_out" 2>&1 &
desk_pid=$!
trap 'kill "$desk_pid" 2>/dev/null || true' EXIT
desk_port=""
for _ in $(seq 1 300); do
  desk_port="$(sed -n 's/^desk_server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$desk_out")"
  [ -n "$desk_port" ] && break
  kill -0 "$desk_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$desk_port" ]; then
  echo "The desk server did not start; see $desk_out" >&2
  exit 1
fi
sms_port="$(sed -n 's/^desk_server verification codes on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$desk_out")"
echo "Desk server on 127.0.0.1:$desk_port (demo login: demo / demo123; verification codes on $sms_port, code 123456)"

# The workstation finds the desk server through [OTC_KR] of its config.ini.
python3 - "$run/config.ini" "$desk_port" "$sms_port" <<'PY'
import sys
path, port, sms_port = sys.argv[1], sys.argv[2], sys.argv[3]
with open(path, encoding="utf-8") as f:
    lines = f.read().splitlines()
wanted = {"server": "127.0.0.1", "port": port, "sms_server": "127.0.0.1", "sms_port": sms_port}
out, section, done = [], None, set()
def finish_section():
    if section == "otc_kr":
        for key, value in wanted.items():
            if key not in done:
                out.append(f"{key}={value}")
                done.add(key)
for line in lines:
    stripped = line.strip()
    if stripped.startswith("[") and stripped.endswith("]"):
        finish_section()
        section = stripped[1:-1].strip().lower()
    elif section == "otc_kr" and "=" in stripped:
        key = stripped.split("=", 1)[0].strip().lower()
        if key in wanted:
            line = f"{key}={wanted[key]}"
            done.add(key)
    out.append(line)
finish_section()
if section != "otc_kr" and len(done) < len(wanted):
    out += ["", "[OTC_KR]"] + [f"{k}={v}" for k, v in wanted.items() if k not in done]
with open(path, "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
PY

cd "$run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
"${BUILD_DIR:-$root/build}/Velk_Personal" "$@"
