#!/usr/bin/env bash
# Sets up a PostgreSQL server on this machine for talvor's stations (as
# root): installs PostgreSQL with apt, starts it, makes a role and a
# database "talvor" (UTF-8, byte order), lets the stations of the local
# network in with a password, finds a station cut off from the network
# within a minute (keep-alives), and prints the setting each station uses:
# this machine's addresses on the stations' network, and its name only
# where it resolves to one of them.
#
#   bash scripts/server.sh [NETWORK]
#
# NETWORK is the stations' network in CIDR form (default: the networks of
# this machine's addresses), e.g. 192.168.1.0/24. Running it again keeps
# the database and its data; it only sets a new password when asked to
# (TALVOR_NEW_PASSWORD=1). It reloads the server's settings where that is
# enough, and restarts it only for a setting that needs it, saying so first
# (the stations connected then are cut and connect again).
set -euo pipefail
source "$(dirname "$0")/server_lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "Run as root (it installs and configures PostgreSQL)." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg-query -W -f='${Status}' postgresql 2>/dev/null | grep -q "install ok installed"; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends postgresql
fi

# The newest cluster Debian made for the installed server.
read -r VERSION CLUSTER PORT _ < <(pg_lsclusters --no-header | sort -V | tail -1)
if [ -z "${VERSION:-}" ]; then
  VERSION="$(ls /usr/lib/postgresql | sort -V | tail -1)"
  pg_createcluster "$VERSION" main
  read -r VERSION CLUSTER PORT _ < <(pg_lsclusters --no-header | sort -V | tail -1)
fi
CONF="/etc/postgresql/$VERSION/$CLUSTER"

NETWORKS="${1:-}"
if [ -z "$NETWORKS" ]; then
  NETWORKS="$(talvor_networks)"
fi

pg_running() { pg_ctlcluster "$VERSION" "$CLUSTER" status >/dev/null 2>&1; }
pg_start() { pg_ctlcluster "$VERSION" "$CLUSTER" start; }
pg_reload() { pg_ctlcluster "$VERSION" "$CLUSTER" reload; }
pg_restart() { pg_ctlcluster "$VERSION" "$CLUSTER" restart; }
psql_admin() { runuser -u postgres -- psql -p "$PORT" -v ON_ERROR_STOP=1 -qtA "$@"; }

# Listen on the network, let the stations in with a password, find a
# station cut off within a minute; then reload, or restart only when a
# setting needs it, saying which.
CHANGED="$(talvor_hba_lines $NETWORKS | talvor_put_lines "$CONF/pg_hba.conf")"
CHANGED="$CHANGED$(talvor_conf_lines | talvor_put_lines "$CONF/postgresql.conf")"
talvor_apply_settings "$CHANGED"

PASSWORD=""
if [ "$(psql_admin -c "SELECT count(*) FROM pg_roles WHERE rolname = 'talvor'")" = 0 ]; then
  PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  psql_admin -c "CREATE ROLE talvor LOGIN PASSWORD '$PASSWORD'"
elif [ "${TALVOR_NEW_PASSWORD:-0}" = 1 ]; then
  PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  psql_admin -c "ALTER ROLE talvor PASSWORD '$PASSWORD'"
fi
if [ "$(psql_admin -c "SELECT count(*) FROM pg_database WHERE datname = 'talvor'")" = 0 ]; then
  # Byte order (C) and UTF-8: texts sort and compare as the program does.
  psql_admin -c "CREATE DATABASE talvor OWNER talvor ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
fi

# What the stations can use: this machine's addresses on their networks,
# and its name only where it resolves to one of them.
mapfile -t ADDRESSES < <(talvor_addresses_in $NETWORKS)
NAME="$(talvor_name_for "$(hostname -f 2>/dev/null || hostname)" "${ADDRESSES[@]}")"
HOST="${NAME:-${ADDRESSES[0]:-}}"
echo
echo "PostgreSQL $VERSION is ready for talvor, port $PORT (stations from: ${NETWORKS:-none})."
if [ -z "$HOST" ]; then
  echo
  echo "This machine has no address on ${NETWORKS:-any network}: no station there can reach it." >&2
  echo "Give the network the stations are on: bash scripts/server.sh 192.168.1.0/24" >&2
  exit 1
fi
echo
echo "Stations reach it at: ${ADDRESSES[*]}${NAME:+ (and by the name $NAME)}."
echo "Give each station this setting (see the README, \"Tables on a server\"):"
echo
echo "    host=$HOST port=$PORT dbname=talvor user=talvor"
echo
if [ -z "$NAME" ]; then
  echo "(The name $(hostname) does not resolve to these addresses here, so it is left out; a station"
  echo "whose network knows it by a name may use that name instead, in the setting and in ~/.pgpass.)"
  echo
fi
if [ -n "$PASSWORD" ]; then
  echo "and put the password in the ~/.pgpass file of each user of talvor on each station"
  echo "(that file only, readable by its owner alone: chmod 600 ~/.pgpass):"
  echo
  echo "    $HOST:$PORT:talvor:talvor:$PASSWORD"
  echo
  echo "The password is not kept anywhere on this server; note it now."
else
  echo "The role talvor keeps its password (TALVOR_NEW_PASSWORD=1 sets a new one); each station's"
  echo "~/.pgpass holds it in the line $HOST:$PORT:talvor:talvor:PASSWORD (mode 0600)."
fi
