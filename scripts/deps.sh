#!/usr/bin/env bash
# Installs the Debian packages talvor needs to build and test (as root).
# The window layer asks the X server whether a window manager runs (libxcb).
# The user's manual is laid out in DejaVu Sans; the help menu opens it with
# the desktop's PDF viewer (xdg-open, and xpdf where the desktop has none).
# Some UI tests read what a real X server shows, on an Xvfb display of their own.
# Without a display the program is served over VNC (scripts/start.sh): TigerVNC's
# X server and its password tool, the openbox window manager, the X tools the
# start waits with (xauth, x11-utils); its test drives the session with xdotool
# and wmctrl and answers the VNC password with openssl. The layout of the
# C++ files is checked with clang-format.
set -euo pipefail
PKGS="build-essential cmake ninja-build pkg-config git
 qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev qt6-translations-l10n
 libsqlite3-dev sqlite3 zlib1g-dev libjpeg-dev
 libboost-context-dev libsodium-dev libxlsxwriter-dev
 libgtest-dev libgmock-dev googletest libbenchmark-dev libxcb1-dev
 poppler-utils qpdf python3-openpyxl
 postgresql libpq-dev
 fonts-dejavu-core xdg-utils xpdf xvfb
 tigervnc-standalone-server tigervnc-tools openbox xauth x11-utils iproute2 procps
 xdotool wmctrl openssl
 clang-format"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
fi
