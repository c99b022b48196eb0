#!/bin/sh
# Builds the Qt that the Windows programs link, once per machine: Qt 6.4.2 Core, Gui, Widgets and
# Test with their platform plugins, static, cross-built with Debian's mingw-w64 (POSIX threads)
# from Debian 12's own qt6-base source package with Debian's patches, so that it matches the host
# tools (moc, rcc, uic) of qt6-base-dev: scripts/build-qt-mingw.sh OUT_DIR. Needs root (apt) and Debian 12's archive;
# about 8 minutes with 8 jobs (JOBS, default all cores).
set -eu
out=$1
version=6.4.2+dfsg-10
work=$(mktemp -d /tmp/zorvix-qt-mingw.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ "$(id -u)" -ne 0 ]; then
    echo "Building the Qt for Windows needs root (apt-get source); or set ZORVIX_SKIP_WINDOWS=1" >&2
    exit 1
fi
apt-get install -y --no-install-recommends cmake ninja-build g++-mingw-w64-x86-64-posix \
    qt6-base-dev qt6-base-dev-tools dpkg-dev xz-utils patch >/dev/null
# The source package from the archive the system's packages come from: its own source entries,
# with the type changed, in an apt state of our own that leaves the system's untouched.
mkdir -p "$work/apt/lists/partial" "$work/src"
# apt downloads as its own unprivileged user where it can write.
chmod 755 "$work"
chown -R _apt "$work/apt" "$work/src" 2>/dev/null || true
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$work/apt/src.sources"
fi
if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/apt/src.list"
fi
set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt" -o Dir::State::Lists="$work/apt/lists"
apt-get "$@" update >/dev/null
(cd "$work/src" && apt-get "$@" source --download-only "qt6-base=$version" >/dev/null)
tar -xJf "$work"/src/qt6-base_6.4.2+dfsg.orig.tar.xz -C "$work"
# Debian's own patches, in the order of its series: the security fixes (CVE-2023-24607, -32762,
# -32763, -33285) among them. A patch that does not apply stops the build.
tar -xJf "$work"/src/qt6-base_${version}.debian.tar.xz -C "$work/src"
sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$work/src/debian/patches/series" | while read -r patch; do
    patch -d "$work/qtbase-everywhere-src-6.4.2" -p1 --forward --quiet <"$work/src/debian/patches/$patch"
done
# The bare cross toolchain (the project's own file also points at a Qt and at wine).
cat >"$work/toolchain.cmake" <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TC
# Qt 6.4.2's Windows platform plugin does not build without OpenGL, so OpenGL stays (dynamic).
cmake -S "$work/qtbase-everywhere-src-6.4.2" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$work/install" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_icu=OFF -DFEATURE_opengl=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; exit 1; }
cmake --build "$work/build" --parallel "${JOBS:-$(nproc)}" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
cmake --install "$work/build" >/dev/null
rm -rf "$work/install/doc"
# Moved into place whole, so that a cut build is never taken for a finished one.
mkdir -p "$(dirname "$out")"
rm -rf "$out.partial"
mv "$work/install" "$out.partial"
rm -rf "$out"
mv "$out.partial" "$out"
echo "Qt for Windows built into $out"
