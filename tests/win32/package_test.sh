# The zip a Windows user downloads: one folder zorvix-VERSION-windows holding setup.exe, files\
# with zorvix.exe and the thirteen pictures, setup\ with the wizard's three (each the file the
# build made), README.txt, NOTICES.txt and the licence texts, and nothing else; the texts say
# what they must, in the form Windows' Notepad reads.
# sh package_test.sh ZIP ZORVIX.EXE SETUP.EXE BIN-DIR WIZARD-DIR VERSION
zip=$1
version=$6
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" && cmake -E tar xf "$zip" || { echo "FAIL: cannot unpack $zip"; exit 1; }
top=zorvix-$version-windows
expected="$top/ $top/NOTICES.txt $top/README.txt $top/files/ $top/files/sys.dat $top/files/sys1.dat \
$top/files/sys10.dat $top/files/sys11.dat $top/files/sys12.dat $top/files/sys13.dat $top/files/sys2.dat \
$top/files/sys5.dat $top/files/sys6.dat $top/files/sys7.dat $top/files/sys8.dat $top/files/sys9.dat \
$top/files/system.dat $top/files/zorvix.exe $top/licences/ $top/licences/GPL-3.0.txt \
$top/licences/LGPL-3.0.txt $top/licences/gcc-runtime.txt $top/licences/mingw-w64-runtime.txt \
$top/licences/qt-third-party.txt $top/licences/zorvix.txt $top/setup.exe $top/setup/ $top/setup/118.bmp \
$top/setup/132.bmp $top/setup/win.bmp"
listed=$(find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "the archive holds: $listed"
cd "$top" || exit 1
cmp -s files/zorvix.exe "$2" || fail "files/zorvix.exe is not the built program"
cmp -s setup.exe "$3" || fail "setup.exe is not the built installer"
for picture in files/*.dat; do
    cmp -s "$picture" "$4/$(basename "$picture")" || fail "$picture differs from the build's"
done
for picture in setup/*.bmp; do
    cmp -s "$picture" "$5/$(basename "$picture")" || fail "$picture differs from the wizard's"
done

# Every text: UTF-8 with a byte order mark, CR LF line ends and no bare LF.
for text in README.txt NOTICES.txt licences/*.txt; do
    [ "$(head -c 3 "$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$text has no UTF-8 byte order mark"
    lines=$(wc -l <"$text")
    crlf=$(grep -c "$(printf '\r')\$" "$text")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
# file|text it must hold
while IFS='|' read -r file text; do
    grep -q -F -- "$text" "$file" || fail "$file does not say \"$text\""
done <<TABLE
README.txt|Зорвикс (zorvix) $version для Windows
README.txt|распакуйте архив ЦЕЛИКОМ
README.txt|c:\\Program Files\\zorvyx\\velmora\\zorvix.exe
README.txt|удалите папку, в которую её установили
README.txt|zorvix $version for Windows
README.txt|First extract the WHOLE archive
README.txt|By design the installer keeps no record
README.txt|delete the folder it was installed into
NOTICES.txt|Licences: MIT (zorvix); LGPL-3.0-only (Qt 6.4.2)
NOTICES.txt|zorvix $version (commit
NOTICES.txt|built from Debian's qt6-base 6.4.2+dfsg-10
NOTICES.txt|GCC Runtime Library
NOTICES.txt|mingw-w64 runtime (CRT) and winpthreads
NOTICES.txt|The FreeType Project (www.freetype.org)
NOTICES.txt|https://deb.debian.org/debian/pool/main/q/qt6-base/
NOTICES.txt|qt6-base_6.4.2+dfsg-10.debian.tar.xz
NOTICES.txt|sh scripts/build-qt-mingw.sh DIR
NOTICES.txt|cmake --preset windows -DZORVIX_QT_MINGW=DIR
licences/LGPL-3.0.txt|GNU LESSER GENERAL PUBLIC LICENSE
licences/LGPL-3.0.txt|Version 3, 29 June 2007
licences/GPL-3.0.txt|GNU GENERAL PUBLIC LICENSE
licences/GPL-3.0.txt|Version 3, 29 June 2007
licences/gcc-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION
licences/mingw-w64-runtime.txt|mingw-w64-libraries/winpthreads
licences/zorvix.txt|MIT License
licences/qt-third-party.txt|Third-party code inside Qt 6.4.2
TABLE
# The libraries the issue's readers found in the programs, each with its version and licence text.
for library in "zlib (Qt Core)" "PCRE2 (Qt Core)" "libpng (Qt Gui)" "libjpeg-turbo" "FreeType 2" "HarfBuzz (Qt Gui)"; do
    entry=$(sed -n "/^$library/,/^====/p" licences/qt-third-party.txt)
    case $entry in
    *"Version: "*"Licence: "*"--- "*) ;;
    *) fail "licences/qt-third-party.txt: no version, licence and text for $library" ;;
    esac
done
[ $failures -eq 0 ] || exit 1
echo "Windows archive: $top with setup.exe, files (zorvix.exe, 13 pictures), setup (3), README, notices, 6 licences"
