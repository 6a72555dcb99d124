#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, in a folder of its own,
# reached only through a Unix socket in that folder (no TCP port).
#
#   scripts/test_server.sh start DIR   makes DIR, starts the server there and
#                                      prints the connection string for
#                                      TALVOR_TEST_SERVER
#   scripts/test_server.sh stop DIR    stops it and removes DIR
#   scripts/test_server.sh halt DIR    stops it at once, as a crash of the
#                                      server would (pg_ctl -m immediate),
#                                      keeping DIR: `start DIR` starts it again
#   scripts/test_server.sh standby DIR    makes a hot standby of it
#                                      (pg_basebackup) in DIR/standby, starts
#                                      it on port 5433 of the same socket
#                                      folder and prints its connection string
#   scripts/test_server.sh passwords DIR   from then on every role but the
#                                      server's owner logs in with a password
#                                      (scram-sha-256); the server restarts
#   scripts/test_server.sh ctl DIR ARGS...  pg_ctl ARGS on it, as its owner
#                                      (status, reload, restart, ...)
#
# Run as root, the server runs under the `postgres` system account (it will
# not run as root); otherwise under the user who runs the script.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop|halt|standby|passwords|ctl DIR" >&2
  exit 2
fi

bindir="$(pg_config --bindir 2>/dev/null || true)"
if [ ! -x "$bindir/initdb" ]; then
  # pg_config (libpq-dev) may name the client's folder: take the server's.
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
fi
if [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL's initdb was not found: install the postgresql package" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  if [ "$(id -u)" = 0 ]; then
    chown postgres: "$dir"
    owner=postgres
  else
    owner="$(id -un)"
  fi
  chmod 700 "$dir"
  # A server halted earlier starts again on its own data.
  if [ ! -d "$dir/data" ]; then
    # C collation and UTF-8: byte order for the texts, as the program sorts.
    as_owner "$bindir/initdb" -D "$dir/data" -U "$owner" -E UTF8 --locale=C --auth=trust >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
  fi
  # Enough connections for the tests that run at once (each test opens a
  # few), no TCP, and fsync off: a throw-away server need not survive a crash
  # of the machine. Commits still wait for their log to be written (not
  # synced), so a crash of the server itself (`halt`) loses nothing that was
  # committed, as on a real server.
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=300 -c fsync=off -c full_page_writes=off" \
    start >/dev/null || {
    cat "$dir/server.log" >&2
    exit 1
  }
  echo "host=$dir port=5432 dbname=postgres user=$owner"
  ;;
stop)
  if [ -d "$dir/standby" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/standby" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
halt)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
standby)
  owner="$(stat -c %U "$dir/data")"
  # The server's own settings (max_connections above all: a standby may
  # not have fewer) on another port of the same folder.
  as_owner "$bindir/pg_basebackup" -h "$dir" -p 5432 -U "$owner" -D "$dir/standby" -R -X stream -c fast \
    >"$dir/basebackup.log" 2>&1 || {
    cat "$dir/basebackup.log" >&2
    exit 1
  }
  as_owner "$bindir/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5433 -c max_connections=300 -c fsync=off -c full_page_writes=off -c hot_standby=on" \
    start >/dev/null || {
    cat "$dir/standby.log" >&2
    exit 1
  }
  echo "host=$dir port=5433 dbname=postgres user=$owner"
  ;;
ctl)
  shift 2
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" "$@"
  ;;
passwords)
  owner="$(stat -c %U "$dir/data")"
  printf 'local all %s trust\nlocal all all scram-sha-256\n' "$owner" >"$dir/data/pg_hba.conf"
  # A restart, not a reload: it is in force when the script returns.
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null
  ;;
*)
  echo "usage: $0 start|stop|halt|standby|passwords|ctl DIR" >&2
  exit 2
  ;;
esac
