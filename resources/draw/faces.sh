#!/bin/sh
# Draws the main menu's button faces (normal and lit hover face of each button) into
# resources/pictures. Needs ImageMagick and the DejaVu fonts; the results are committed.
set -eu
out="$(dirname "$0")/../pictures"
face() { # file width height caption style
    file=$1 w=$2 h=$3 caption=$4 style=$5
    if [ "$style" = hover ]; then
        top='#fff6cc' bottom='#ffbf3a' border='#c07800' ink='#3b2000'
    else
        top='#f2f4f8' bottom='#c9d1de' border='#7b8aa3' ink='#1d2b45'
    fi
    convert -size "${w}x${h}" "gradient:${top}-${bottom}" \
        \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 0,0 $((w-1)),$((h-1)) 7,7" \) \
        -alpha set -compose DstIn -composite \
        -fill none -stroke "$border" -strokewidth 1 -draw "roundrectangle 0,0 $((w-1)),$((h-1)) 7,7" \
        -stroke none -fill "$ink" -font DejaVu-Sans-Bold -pointsize 11 -gravity center -annotate +0+0 "$caption" \
        -background white -alpha remove -alpha off "PNG24:$out/$file"
}
face sys1.dat 201 41 'Редактор заметок' normal
face sys2.dat 201 41 'Редактор заметок' hover
face sys11.dat 177 41 'Упаковать файл' normal
face sys12.dat 177 41 'Упаковать файл' hover
face sys9.dat 161 41 'Распаковать файл' normal
face sys10.dat 161 41 'Распаковать файл' hover
face sys7.dat 105 33 'Выход' normal
face sys8.dat 105 33 'Выход' hover
face sys5.dat 145 33 'О программе' normal
face sys6.dat 145 33 'О программе' hover
