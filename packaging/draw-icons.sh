#!/bin/sh
# Draws the program icon at the usual sizes, the same picture as zorvix.svg, into icons/ and
# the program's own icon resource. Needs ImageMagick and the DejaVu fonts; results are committed.
set -eu
here="$(dirname "$0")"
mkdir -p "$here/icons"
draw() { # size output
    s=$1
    f=$(echo "$s / 64" | bc -l)
    convert -size "${s}x${s}" xc:none \
        -draw "scale $f,$f fill #1f4e9c roundrectangle 2,2 61,61 12,12 fill #f6c344 polygon 14,44 32,12 50,44" \
        -fill white -font DejaVu-Sans-Bold -pointsize "$(echo "30 * $f" | bc -l)" -gravity center \
        -annotate "+0+$(echo "6 * $f" | bc -l)" 'З' "PNG32:$2"
}
for size in 16 32 48 64 128 256; do
    draw "$size" "$here/icons/zorvix-$size.png"
done
cp "$here/icons/zorvix-64.png" "$here/../resources/bitmaps/icon.png"
