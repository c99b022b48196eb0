#!/bin/sh
# Writes the licence texts of Qt and of the third-party code Qt Core, Gui and Widgets carry into
# a Windows build (bundled, as the static Qt is configured) into licences/, from the Qt source
# the Windows Qt is built from (scripts/build-qt-mingw.sh): collect-qt-licences.sh QTBASE-SOURCE
# Results are committed; run again when the Qt changes.
set -eu
src=$1
out=$(cd "$(dirname "$0")" && pwd)/licences
mkdir -p "$out"
cp "$src/LICENSES/LGPL-3.0-only.txt" "$out/LGPL-3.0.txt"
cp "$src/LICENSES/GPL-3.0-only.txt" "$out/GPL-3.0.txt"
# name|version|licence|files, relative to the source
{
    echo "Third-party code inside Qt $(sed -n 's/^ *set(QT_REPO_MODULE_VERSION "\(.*\)")/\1/p' "$src/.cmake.conf"), as built into zorvix.exe and setup.exe"
    echo "(from the qt_attribution.json files of the qtbase source)"
    while IFS='|' read -r name version licence files; do
        printf '\n%s\n%s\n' "================================================================================" "$name"
        [ -z "$version" ] || echo "Version: $version"
        echo "Licence: $licence"
        for f in $files; do
            printf '\n--- %s ---\n\n' "$(basename "$f")"
            cat "$src/$f"
        done
    done <<'LIST'
zlib (Qt Core)|1.2.13|Zlib|src/3rdparty/zlib/LICENSE
PCRE2 (Qt Core)|10.40|BSD-3-Clause|src/3rdparty/pcre2/LICENCE
PCRE2 Stack-less Just-In-Time Compiler (Qt Core)|10.40|BSD-2-Clause|src/3rdparty/pcre2/LICENCE-SLJIT
double-conversion (Qt Core)|3.2.0|BSD-3-Clause|src/3rdparty/double-conversion/LICENSE
TinyCBOR (Qt Core)|0.6.0|MIT|src/3rdparty/tinycbor/LICENSE
Easing Equations by Robert Penner (Qt Core)||BSD-3-Clause|src/3rdparty/easing/LICENSE
SHA-3 Keccak and brg_endian (Qt Core)|3.2|CC0-1.0 AND BSD-2-Clause|src/3rdparty/sha3/CC0_LICENSE src/3rdparty/sha3/BRG_ENDIAN_LICENSE
BLAKE2 (Qt Core)||CC0-1.0 OR Apache-2.0|src/3rdparty/blake2/COPYING
SHA-384 and SHA-512, RFC 6234 (Qt Core)||BSD-3-Clause|src/3rdparty/rfc6234/LICENSE
SipHash (Qt Core)||CC0-1.0|src/corelib/tools/LICENSE.siphash
Unicode Character Database and CLDR (Qt Core)|UCD 28, CLDR v41|Unicode-DFS-2016|src/corelib/text/UNICODE_LICENSE.txt
MD4, MD5 and SHA-1 (Qt Core)||public domain|
libpng (Qt Gui)|1.6.39|Libpng AND libpng-2.0|src/3rdparty/libpng/LICENSE
libjpeg-turbo (Qt's JPEG image format)|2.1.4|IJG AND BSD-3-Clause AND Zlib|src/3rdparty/libjpeg/LICENSE src/3rdparty/libjpeg/ijg-license.txt src/3rdparty/libjpeg/zlib-license.txt
FreeType 2 (Qt Gui; under the FreeType License)|2.12.1|FTL (chosen of FTL OR GPL-2.0), with Zlib, MIT parts|src/3rdparty/freetype/LICENSE.txt src/3rdparty/freetype/docs/FTL.TXT src/3rdparty/freetype/ZLIB-LICENSE.txt src/3rdparty/freetype/BDF-LICENSE.txt src/3rdparty/freetype/PCF-LICENSE.txt
HarfBuzz (Qt Gui)|4.2.1|MIT|src/3rdparty/harfbuzz-ng/COPYING
MD4C (Qt Gui)|0.4.8|MIT|src/3rdparty/md4c/LICENSE.md
sRGB colour profile (Qt Gui)||ICC License|src/3rdparty/icc/LICENSE.txt
Smooth scaling algorithm (Qt Gui)||BSD-2-Clause AND Imlib2|src/gui/painting/QIMAGETRANSFORM_LICENSE.txt
X Server helper (Qt Gui)||X11 AND HPND|src/gui/painting/XCONSORTIUM_LICENSE.txt
Adobe Glyph List For New Fonts (Qt Gui)|1.7|BSD-3-Clause|src/gui/text/AGLFN_LICENSE.txt
OpenGL headers (Qt Gui)||MIT|src/gui/opengl/KHRONOS_LICENSE.txt
LIST
} >"$out/qt-third-party.txt"
echo "Licence texts written into $out"
