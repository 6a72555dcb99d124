#!/usr/bin/env bash
# Installs what is missing, builds the application, installs its tools and
# starts it in its own working folder, ~/talvor (created if missing), where
# its tables (talvor.db) live.
set -euo pipefail
HERE="$(cd "$(dirname "$0")/.." && pwd)"
bash "$HERE/scripts/deps.sh"
cmake -S "$HERE" -B "$HERE/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program with its manual, talvor-copiar and the sqlite3 tool's collation.
cmake --build "$HERE/build" -j "$(nproc)" --target talvor talvor_manual talvor-copiar tvcollate
# The commands the manual gives, for every user of this machine:
# talvor-copiar in /usr/local/bin, libtvcollate (`.load libtvcollate` in
# sqlite3) in /usr/local/lib.
if [ "$(id -u)" = 0 ]; then
  cmake --install "$HERE/build" --component tools --prefix /usr/local >/dev/null
  ldconfig
else
  echo "Not root: talvor-copiar and libtvcollate are not installed (run this as root to install them)." >&2
fi
# The program in ~/talvor: on the desktop, or without one served over VNC
# on this machine's loopback only (see scripts/start.sh).
exec bash "$HERE/scripts/start.sh" "$HERE/build/app/talvor"
