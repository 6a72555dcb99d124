# The pieces of scripts/server.sh that decide something, as functions that
# the script and its tests share (source this file; it runs nothing).
#
# The settings a server for talvor's stations needs are lines marked
# "# talvor" in pg_hba.conf and postgresql.conf, so a second run replaces
# its own lines and leaves the administrator's alone.

# The networks (CIDR) of this machine's addresses on its networks.
talvor_networks() {
  ip -o addr show scope global 2>/dev/null | awk '$3 == "inet" || $3 == "inet6" {print $4}' |
    python3 -c '
import ipaddress, sys
seen = []
for line in sys.stdin:
    n = str(ipaddress.ip_interface(line.strip()).network)
    if n not in seen:
        seen.append(n)
print(" ".join(seen))'
}

# This machine's addresses (without their prefix) that lie on any of the
# networks given, one a line: what stations on those networks can reach.
talvor_addresses_in() {
  ip -o addr show scope global 2>/dev/null | awk '$3 == "inet" || $3 == "inet6" {print $4}' |
    python3 -c '
import ipaddress, sys
nets = [ipaddress.ip_network(n, strict=False) for n in sys.argv[1:]]
for line in sys.stdin:
    a = ipaddress.ip_interface(line.strip())
    if any(a.version == n.version and a.ip in n for n in nets):
        print(a.ip)' "$@"
}

# NAME, when it resolves here to one of the ADDRESSES given (a name that
# resolves to nothing, or only to a loopback address as Debian's /etc/hosts
# makes it, would send the stations nowhere); else nothing.
talvor_name_for() {
  local name="$1"
  shift
  [ -n "$name" ] || return 0
  local resolved
  resolved="$(getent ahosts "$name" 2>/dev/null | awk '{print $1}' | sort -u)" || return 0
  local a
  for a in "$@"; do
    if printf '%s\n' "$resolved" | grep -qxF "$a"; then
      echo "$name"
      return 0
    fi
  done
}

# The lines of postgresql.conf. A station's session ends when its station
# stops answering: keep-alives from 15 s of silence, every 5 s, 6 unanswered
# (45 s), and data unacknowledged for 45 s, so a station cut off from the
# network is found within a minute and what it held (its unit, its lock)
# is let go.
talvor_conf_lines() {
  cat <<'EOF'
listen_addresses = '*'  # talvor
max_connections = 300  # talvor
tcp_keepalives_idle = 15  # talvor
tcp_keepalives_interval = 5  # talvor
tcp_keepalives_count = 6  # talvor
tcp_user_timeout = 45000  # talvor
EOF
}

# The lines of pg_hba.conf: the stations of NETWORKS in with a password
# (never without one).
talvor_hba_lines() {
  local net
  for net in "$@"; do
    echo "host    talvor    talvor    $net    scram-sha-256  # talvor"
  done
}

# Puts LINES (standard input) in FILE in place of the lines marked
# "# talvor"; prints "changed" when the file is not what it was.
talvor_put_lines() {
  local file="$1" new
  new="$(mktemp)"
  grep -v "# talvor$" "$file" >"$new" || true
  cat >>"$new"
  if cmp -s "$new" "$file"; then
    rm -f "$new"
  else
    cat "$new" >"$file"
    rm -f "$new"
    echo changed
  fi
}

# Brings the server to what its files say, as little as that takes, and
# says what it did. The caller defines pg_running, pg_start, pg_reload,
# pg_restart and psql_admin (psql as the server's administrator). CHANGED
# ("changed" or blank): whether the files changed.
talvor_apply_settings() {
  local changed="$1"
  if ! pg_running; then
    pg_start
    echo "PostgreSQL started with the settings for talvor."
    return 0
  fi
  if [ -z "$changed" ]; then
    echo "The settings for talvor were in force already: nothing reloaded, nothing restarted."
    return 0
  fi
  local before i
  before="$(psql_admin -c "SELECT pg_conf_load_time()")"
  pg_reload
  # The server reads its files a moment after it is told to: wait until it has.
  for i in $(seq 1 100); do
    [ "$(psql_admin -c "SELECT pg_conf_load_time()")" != "$before" ] && break
    sleep 0.1
  done
  # A setting given on the server's command line keeps that value whatever
  # the file says: a restart would not change it.
  local pending
  pending="$(psql_admin -c "SELECT string_agg(name, ', ' ORDER BY name) FROM pg_settings
                            WHERE pending_restart AND source <> 'command line'")"
  if [ -z "$pending" ]; then
    echo "PostgreSQL reloaded the settings for talvor; it did not restart."
    return 0
  fi
  local sessions
  sessions="$(psql_admin -c "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND
                                   pid <> pg_backend_pid()")"
  echo "PostgreSQL restarts now: $pending take effect only then."
  if [ "${sessions:-0}" != 0 ]; then
    echo "The $sessions sessions connected now (stations at work among them) are cut; each station connects"
    echo "again by itself, and says what became of what it was storing at that moment (stored or not)."
  fi
  pg_restart
  echo "PostgreSQL restarted."
}
