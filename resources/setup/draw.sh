#!/bin/sh
# Draws the wizard's three pictures (24-bit BMP) beside this script: 118.bmp for the welcome
# page, win.bmp for the banner of the other pages and 132.bmp, the emblem drawn over the
# banner's right end. Needs ImageMagick and the DejaVu fonts; the results are committed.
set -eu
out="$(dirname "$0")"
deep='#12325e' mid='#1f6fa8' light='#8fd3f4' gold='#f4b942'

# 161 x 313: a tall panel, a stack of boxes going into a folder, the product's name.
convert -size 161x313 "gradient:${mid}-${deep}" \
    -fill none -stroke "${light}" -strokewidth 1 \
    -draw "circle 80,118 80,46" -draw "circle 80,118 80,58" \
    -stroke none -fill "${gold}" -draw "roundrectangle 40,132 120,176 6,6" \
    -fill '#d9982a' -draw "polygon 40,132 52,120 108,120 120,132" \
    -fill white -draw "roundrectangle 58,84 102,112 4,4" \
    -fill "${mid}" -draw "rectangle 64,92 96,94" -draw "rectangle 64,99 90,101" -draw "rectangle 64,106 94,108" \
    -fill white -draw "polygon 72,114 88,114 80,126" \
    -font DejaVu-Sans-Bold -pointsize 20 -gravity north -annotate +0+222 'velmora' \
    -font DejaVu-Sans -pointsize 11 -fill "${light}" -annotate +0+250 'мастер установки' \
    -type TrueColor "BMP3:${out}/118.bmp"

# 481 x 57: the banner; its last 65 pixels lie under the emblem.
convert -size 57x481 "gradient:${deep}-${mid}" -rotate -90 \
    -fill "${light}" -draw "rectangle 0,54 480,56" \
    -fill white -font DejaVu-Sans-Bold -pointsize 17 -annotate +14+27 'Установка velmora' \
    -fill "${light}" -font DejaVu-Sans -pointsize 11 -annotate +15+45 'Мастер проведёт вас через все шаги' \
    -type TrueColor "BMP3:${out}/win.bmp"

# 65 x 57: the emblem, a box with an arrow going into it.
convert -size 65x57 "xc:${mid}" \
    -fill "${light}" -draw "rectangle 0,54 64,56" \
    -fill "${gold}" -draw "roundrectangle 14,28 50,50 4,4" \
    -fill '#d9982a' -draw "polygon 14,28 20,22 44,22 50,28" \
    -fill white -draw "rectangle 29,4 35,20" -draw "polygon 22,18 42,18 32,30" \
    -type TrueColor "BMP3:${out}/132.bmp"
