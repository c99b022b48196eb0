#!/bin/sh
# Installs the Debian packages a target needs when run as root; as another user, prints the
# apt-get line and stops.
#   deps.sh            building and running the programs (make run)
#   deps.sh package    and building the Debian package and checking it (make package)
#   deps.sh test       and everything the test suite uses (make test)
# Any other argument is one more package (the benchmarks name theirs).
set -eu
RUN="cmake g++ ninja-build pkgconf qt6-base-dev libxcb1-dev fonts-dejavu-core qt6-translations-l10n"
PACKAGE="debhelper dpkg-dev devscripts lintian appstream"
# The packaging tests' desktop and manual page tools; Xvfb, window managers and a panel, xdotool, xprop, the
# session and accessibility buses for the window tests; clang for the fuzz targets; mingw-w64,
# wine, icoutils, zip and googletest's sources for the Windows build; file system tools for the error
# tests; weston, XWayland and Qt's Wayland platform for the Wayland test.
TEST="clang clang-format libclang-rt-14-dev libgtest-dev desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin man-db groff-base bash-completion g++-mingw-w64-x86-64-posix wine64 icoutils zip googletest time acl attr bindfs xvfb xauth x11-utils xdotool openbox tint2 icewm dbus at-spi2-core python3-pyatspi weston xwayland qt6-wayland"
PACKAGES=$RUN
for argument in "$@"; do
    case $argument in
    package) PACKAGES="$PACKAGES $PACKAGE" ;;
    test) PACKAGES="$PACKAGES $PACKAGE $TEST" ;;
    *) PACKAGES="$PACKAGES $argument" ;;
    esac
done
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
