#!/bin/sh
# Draws the main menu's button faces (normal and lit hover face of each button) into
# resources/pictures. Needs ImageMagick and the DejaVu fonts; the results are committed.
set -eu
out="$(dirname "$0")/../pictures"
. "$(dirname "$0")/face.sh"
face sys1.dat 201 41 'Редактор заметок' normal 11
face sys2.dat 201 41 'Редактор заметок' hover 11
face sys11.dat 177 41 'Упаковать файл' normal 11
face sys12.dat 177 41 'Упаковать файл' hover 11
face sys9.dat 161 41 'Распаковать файл' normal 11
face sys10.dat 161 41 'Распаковать файл' hover 11
face sys7.dat 105 33 'Выход' normal 11
face sys8.dat 105 33 'Выход' hover 11
face sys5.dat 145 33 'О программе' normal 11
face sys6.dat 145 33 'О программе' hover 11
