#!/usr/bin/env bash
# start DIR PORT: a throw-away MariaDB server on 127.0.0.1:PORT with its data in DIR.
# stop DIR: stops it.
set -euo pipefail
cmd="$1"; dir="$2"

case "$cmd" in
start)
  port="$3"
  mkdir -p "$dir/data" "$dir/tmp"
  user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$dir/data" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
  mariadbd --no-defaults "${user_opt[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --socket="$dir/mysql.sock" --pid-file="$dir/mysql.pid" \
    --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
    --default-storage-engine=InnoDB \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2 \
    --max-connections=500 --log-error="$dir/error.log" >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    if mariadb --no-defaults -uroot --socket="$dir/mysql.sock" -e "select 1" >/dev/null 2>&1; then
      mariadb --no-defaults -uroot --socket="$dir/mysql.sock" -e "
        CREATE USER IF NOT EXISTS 'velk'@'127.0.0.1' IDENTIFIED BY 'velk-test';
        GRANT ALL PRIVILEGES ON *.* TO 'velk'@'127.0.0.1' WITH GRANT OPTION;
        FLUSH PRIVILEGES;"
      exit 0
    fi
    sleep 0.2
  done
  echo "MariaDB did not start; see $dir/error.log" >&2
  cat "$dir/error.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -f "$dir/mysql.pid" ]; then
    pid="$(cat "$dir/mysql.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
esac
