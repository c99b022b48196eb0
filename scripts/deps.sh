#!/bin/sh
# Installs the Debian packages the build needs when run as root; as another user, prints the
# apt-get line and stops.
set -eu
# Extra packages for one target (the benchmarks) come as arguments.
PACKAGES="cmake g++ ninja-build qt6-base-dev fonts-dejavu-core clang clang-format libclang-rt-14-dev libgtest-dev desktop-file-utils dpkg-dev lintian shared-mime-info xdg-utils libglib2.0-bin man-db groff-base qt6-translations-l10n pkgconf libxcb1-dev g++-mingw-w64-x86-64-posix wine64 icoutils googletest time acl attr bindfs xvfb xauth x11-utils xdotool openbox dbus at-spi2-core python3-pyatspi weston xwayland qt6-wayland $*"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y --no-install-recommends $missing
else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
    exit 1
fi
