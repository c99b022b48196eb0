#!/bin/sh
# Checks the Debian package dpkg-buildpackage made (packaging/deb.sh): what it holds, what it
# depends on, its debug symbols, its hardening, a build without warnings, and lintian.
# $1: the folder deb.sh filled; $2: the source tree; $3: the project's version.
set -eu
debs=$(cd "$1" && pwd)
source_dir=$2
project_version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$(ls "$debs"/zorvix_*.deb)
dbgsym=$(ls "$debs"/zorvix-dbgsym_*.deb)
listing=$(dpkg-deb -c "$deb")
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { echo "$listing" | grep -q " ./usr/$1\$" || { echo "$listing" >&2; fail "no $1"; }; }
has 'lib/zorvix/zorvix'
has 'lib/zorvix/zorvix-gui.so'
has 'lib/zorvix/system.dat'
has 'bin/zorvix -> ../lib/zorvix/zorvix'
has 'share/applications/ru.velmora.zorvix.desktop'
has 'share/metainfo/ru.velmora.zorvix.metainfo.xml'
has 'share/icons/hicolor/48x48/apps/zorvix.png'
has 'share/mime/packages/zorvix.xml'
has 'share/icons/hicolor/48x48/mimetypes/application-x-zorvix-packed.png'
has 'share/icons/hicolor/scalable/mimetypes/application-x-zorvix-note.svg'
has 'share/bash-completion/completions/zorvix'
has 'share/man/man1/zorvix.1.gz'
has 'share/man/ru/man1/zorvix.1.gz'
has 'share/doc/zorvix/copyright'
has 'share/doc/zorvix/changelog.Debian.gz'

# The libraries come from dpkg-shlibdeps, with the versions their symbols need; what no linked
# library names (the platform plugins, the fonts) is written by hand; Wayland is a suggestion.
depends=$(dpkg-deb -f "$deb" Depends)
for library in 'libc6 (>= ' 'libgcc-s1 (>= ' 'libstdc++6 (>= ' 'libqt6widgets6 (>= ' 'libqt6core6 (>= ' libxcb1 \
               qt6-qpa-plugins fonts-dejavu-core; do
    case ", $depends," in *", $library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done
case "$(dpkg-deb -f "$deb" Depends Recommends)" in *wayland*) fail "Wayland is more than a suggestion" ;; esac
dpkg-deb -f "$deb" Suggests | grep -qw qt6-wayland || fail "qt6-wayland is not suggested"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no extended description"

# One version: the upstream part of the package's is the project's.
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "the changelog's last entry is $version"
[ "${version%-*}" = "$project_version" ] || fail "the package is $version, the project $project_version"

# No maintainer scripts: the triggers of the MIME, desktop and icon databases do their work.
dpkg-deb -e "$deb" "$out/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$out/control/$script" ] || fail "the package has a $script"
done

dpkg-deb -x "$deb" "$out/root"
# The software centres' description fits the desktop entry and icons installed beside it, and
# its newest release is this one.
appstreamcli validate-tree --pedantic --no-net "$out/root" >&2 || fail "appstreamcli validate-tree"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$out/root/usr/share/metainfo/ru.velmora.zorvix.metainfo.xml" | head -n 1)
[ "$release" = "$project_version" ] || fail "the newest release in the metainfo is '$release'"
copyright=$out/root/usr/share/doc/zorvix/copyright
grep -q '^License: Expat$' "$copyright" || fail "copyright has no license"
# The terms, in the last paragraph, are LICENSE's word for word after its title and copyright line.
awk '/^License: Expat$/ { n = 0; next } { terms[++n] = $0 } END { for (i = 1; i <= n; i++) print terms[i] }' \
    "$copyright" | sed -e 's/^ //' -e 's/^\.$//' >"$out/terms"
tail -n +5 "$source_dir/LICENSE" | diff - "$out/terms" >&2 || fail "the copyright's terms are not LICENSE's"

# Each binary's debug symbols are in the -dbgsym package, under its build-id.
dpkg-deb -x "$dbgsym" "$out/debug"
for binary in zorvix zorvix-gui.so; do
    id=$(readelf -n "$out/root/usr/lib/zorvix/$binary" | sed -n 's/^ *Build ID: //p')
    [ -n "$id" ] || fail "$binary has no build-id"
    debug=$out/debug/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    [ -s "$debug" ] || fail "no debug symbols of $binary in the -dbgsym package"
    readelf -S "$out/root/usr/lib/zorvix/$binary" | grep -q '\.debug_info' && fail "$binary is not stripped"
done

# Debian 12's C library startup files carry no control-flow marks, so no program built there has
# them; every other protection must be present.
hardening-check --nocfprotection "$out/root/usr/lib/zorvix/zorvix" "$out/root/usr/lib/zorvix/zorvix-gui.so" >&2 ||
    fail "hardening-check"
if grep -E ': warning:' "$debs/build.log" >&2; then fail "the package build has warnings"; fi

sh "$source_dir/packaging/lintian-check.sh" "$debs"/zorvix_*.changes
echo "$listing"
