#!/usr/bin/env bash
# Starts the built program (the path given) in its own working folder,
# ~/talvor (created if missing), where its tables (talvor.db) live.
#
# On a desktop it opens there. On a machine without a display it runs on an
# X server of this user's own that serves its screen over VNC on this
# machine's loopback only, with a password (made once, kept in
# ~/.config/talvor/vnc/passwd, mode 0600), under a window manager, so every
# window has its title bar and close button. Each user gets a display and
# port of their own (5900 + the display's number); the ones taken are
# named. TALVOR_VNC_PORT=59NN asks for that port (and display :NN) only,
# and stops, saying who holds it, when it is taken. The X server and the
# window manager end with the program. TALVOR_NEW_PASSWORD=1 makes a new
# password.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
PROGRAM="$(realpath "$1")"
mkdir -p "$HOME/talvor"
cd "$HOME/talvor"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$PROGRAM"
fi

fail() {
  printf 'talvor: %s\n' "$*" >&2
  exit 1
}

missing=""
for tool in Xtigervnc tigervncpasswd openbox xauth mcookie xdpyinfo ss flock; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -z "$missing" ] || fail "there is no display here, and what serves talvor over VNC is missing:$missing. Run 'bash scripts/deps.sh' as root first."

STATE="${XDG_CONFIG_HOME:-$HOME/.config}/talvor/vnc"
(umask 077 && mkdir -p "$STATE")
[ -O "$STATE" ] || fail "$STATE belongs to another user."
chmod 700 "$STATE"
SESSION="$STATE/session"

# Only one copy runs per user: a second one would find the lock, end at
# once and leave an empty screen behind.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ "${XDG_RUNTIME_DIR#/}" != "$XDG_RUNTIME_DIR" ]; then
  LOCK="$XDG_RUNTIME_DIR/TALVOR.EXE"
else
  LOCK="${TMPDIR:-/tmp}/talvor-$(id -u)/TALVOR.EXE"
fi
if read -r n port pid 2>/dev/null <"$SESSION" && grep -qs start.sh "/proc/$pid/cmdline"; then
  fail "talvor already runs for you, served on localhost:$port (display :$n): connect a VNC viewer there."
fi
if [ -e "$LOCK" ] && ! flock -n "$LOCK" true 2>/dev/null; then
  fail "talvor already runs for you on another display: close that copy first."
fi

XAUTH="$STATE/Xauthority"
XLOG="$STATE/Xtigervnc.log"
WMREADY="$STATE/openbox.ready"
xpid=""
wmpid=""
apppid=""
password=""
shown=""
cleanup() {
  trap - EXIT INT TERM
  [ -z "$apppid" ] || { kill "$apppid" 2>/dev/null || true; wait "$apppid" 2>/dev/null || true; }
  [ -z "$wmpid" ] || { kill "$wmpid" 2>/dev/null || true; wait "$wmpid" 2>/dev/null || true; }
  [ -z "$xpid" ] || { kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }
  if read -r _ _ pid 2>/dev/null <"$SESSION" && [ "$pid" = $$ ]; then rm -f "$SESSION"; fi
  rm -f "$XAUTH" "$WMREADY"
  # A password made now but never shown would be of no use.
  [ -z "$password" ] || [ -n "$shown" ] || rm -f "$PASSFILE"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The session outlives the terminal it was started from (a dropped ssh
# connection): connect again to go on.
trap '' HUP

# The password: 8 characters (what VNC takes), from 48 random bits.
PASSFILE="$STATE/passwd"
if [ -e "$PASSFILE" ] && { [ ! -O "$PASSFILE" ] || [ "$(stat -c %a "$PASSFILE")" != 600 ]; }; then
  echo "talvor: $PASSFILE could be read by others: it is replaced by a new password."
  rm -f "$PASSFILE"
fi
if [ "${TALVOR_NEW_PASSWORD:-}" = 1 ] || [ ! -s "$PASSFILE" ]; then
  password="$(head -c 6 /dev/urandom | base64)"
  (umask 077 && printf '%s\n' "$password" | tigervncpasswd -f >"$PASSFILE.new")
  mv -f "$PASSFILE.new" "$PASSFILE"
fi

# Who holds display :$1 or port $2, as far as this user may see.
holder() {
  local pid=""
  [ -r "/tmp/.X$1-lock" ] && pid="$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null || true)"
  if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then
    pid="$(ss -Htlnp "sport = :$2" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2 || true)"
  fi
  [ -n "$pid" ] && [ -d "/proc/$pid" ] && ps -o user= -p "$pid" 2>/dev/null | tr -d ' ' || true
}

taken() {
  local lock="/tmp/.X$1-lock" pid=""
  if [ -e "$lock" ]; then
    pid="$(tr -d ' \n' <"$lock" 2>/dev/null || true)"
    [ -z "$pid" ] || [ -d "/proc/$pid" ] && return 0
  fi
  [ -n "$(ss -Htln "sport = :$2" 2>/dev/null)" ]
}


# Waits up to a minute (a loaded machine) for `$@` to succeed while process
# $1 lives; false when it ended first or the time ran out.
wait_for() {
  local pid=$1 i
  shift
  for i in $(seq 600); do
    "$@" >/dev/null 2>&1 && return 0
    [ -d "/proc/$pid" ] || return 1
    sleep 0.1
  done
  return 1
}

# The display answers, and it is this server's (one that took the display
# first would answer too, and then this one ends).
ours() {
  [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$xpid" ] &&
    XAUTHORITY="$XAUTH" xdpyinfo -display ":$1" >/dev/null 2>&1 &&
    [ -d "/proc/$xpid" ]
}

skipped=""
n=0
last=63
if [ -n "${TALVOR_VNC_PORT:-}" ]; then
  case "$TALVOR_VNC_PORT" in
    59[0-9][0-9]) n=$((10#${TALVOR_VNC_PORT#59})) last=$n ;;
    *) fail "TALVOR_VNC_PORT must be a port from 5900 to 5999, not '$TALVOR_VNC_PORT'." ;;
  esac
fi
port=""
while [ "$n" -le "$last" ]; do
  p=$((5900 + n))
  if taken "$n" "$p"; then
    who="$(holder "$n" "$p")"
    skipped="$skipped localhost:$p (display :$n${who:+, user $who}),"
    n=$((n + 1))
    continue
  fi
  rm -f "$XAUTH"
  (umask 077 && : >"$XAUTH" && xauth -q -f "$XAUTH" add ":$n" MIT-MAGIC-COOKIE-1 "$(mcookie)")
  # A session of its own: the terminal's hang-up would reset the server.
  setsid Xtigervnc ":$n" -auth "$XAUTH" -localhost -rfbport "$p" -rfbauth "$PASSFILE" \
    -SecurityTypes VncAuth -nolisten tcp -geometry 1280x800 -depth 24 -dpi 96 \
    -desktop Tal-Vor >"$XLOG" 2>&1 </dev/null &
  xpid=$!
  if wait_for "$xpid" ours "$n"; then
    port=$p
    break
  fi
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  xpid=""
  # Taken meanwhile by another session: the next one.
  grep -q -e 'Address already in use' -e 'Server is already active' -e 'Cannot establish any listening sockets' "$XLOG" ||
    fail "the VNC server did not start ($XLOG):$(grep -e '(EE)' -e 'rror' "$XLOG" | tr -s ' \n' ' ')"
  skipped="$skipped localhost:$p (display :$n),"
  n=$((n + 1))
done
if [ -z "$port" ]; then
  [ -z "${TALVOR_VNC_PORT:-}" ] || fail "localhost:$TALVOR_VNC_PORT is taken:${skipped%,}. Close that session, or start without TALVOR_VNC_PORT for the next free port."
  fail "no VNC port from 5900 to 5963 is free on this machine:${skipped%,}."
fi

export DISPLAY=":$n" XAUTHORITY="$XAUTH"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# Openbox runs its start-up command once it manages the screen: a window
# mapped as soon as it has only announced itself may never be shown.
rm -f "$WMREADY"
setsid openbox --sm-disable --config-file "$HERE/openbox.xml" --startup "touch '${WMREADY//\'/\'\\\'\'}'" \
  >"$STATE/openbox.log" 2>&1 </dev/null &
wmpid=$!
wm_ready() { [ -e "$WMREADY" ]; }
wait_for "$wmpid" wm_ready || fail "the window manager (openbox) did not start; see $STATE/openbox.log."
printf '%s %s %s\n' "$n" "$port" "$$" >"$SESSION"

user="$(id -un)"
echo "No display here: talvor is served over VNC on this machine's loopback only, with a password."
[ -z "$skipped" ] || echo "Taken by other sessions:${skipped%,}."
echo "It listens on localhost:$port (display :$n). From your own computer:"
echo "    ssh -L $port:localhost:$port $user@$(uname -n)"
echo "then connect a VNC viewer (e.g. xtigervncviewer) to localhost:$port."
if [ -n "$password" ]; then
  echo "Password: $password"
  shown=1
  echo "(shown only now; kept in $PASSFILE, mode 0600; TALVOR_NEW_PASSWORD=1 makes a new one)"
else
  echo "Password: the one shown when it was made (kept in $PASSFILE; TALVOR_NEW_PASSWORD=1 makes a new one)."
fi
echo "To end talvor, close its window \"Tal-Vor\" with the x at the right of its title bar."
echo "Closing the viewer leaves it running: connect again to go on."

"$PROGRAM" &
apppid=$!
status=0
wait "$apppid" || status=$?
apppid=""
exit "$status"
