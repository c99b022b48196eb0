#!/bin/sh
# Points a linked Windows executable's load configuration directory at its _load_config_used,
# which the linker of binutils 2.40 does not do: pe-load-config.sh EXE NM OBJDUMP
set -eu
exe=$1
nm=$2
objdump=$3
hex() { printf '%d' "0x$1"; }
symbol=$("$nm" "$exe" | awk '$3 == "_load_config_used" { print $1 }')
[ -n "$symbol" ] || { echo "$exe: no _load_config_used" >&2; exit 1; }
base=$("$objdump" -p "$exe" | awk '$1 == "ImageBase" { print $2 }')
rva=$(( $(hex "$symbol") - $(hex "$base") ))
u32() { od -An -tu4 -j "$1" -N4 "$exe" | tr -d ' '; }
le32() { printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $((($1 >> 8) & 255)))\\$(printf '%03o' $((($1 >> 16) & 255)))\\$(printf '%03o' $((($1 >> 24) & 255)))"; }
pe=$(u32 60)
# PE32+ optional header after the 4-byte signature and the 20-byte file header; data directory
# 10 (load configuration) at 112 + 10 * 8 in it. The structure states its own size first.
[ "$(od -An -tu2 -j $((pe + 24)) -N2 "$exe" | tr -d ' ')" = 523 ] || { echo "$exe: not PE32+" >&2; exit 1; }
entry=$((pe + 24 + 112 + 80))
section=$("$objdump" -h "$exe" | awk '$2 == ".rdata" { print $4, $6 }')
size=$(u32 $(( $(hex "$symbol") - $(hex "${section% *}") + $(hex "${section#* }") )))
{ le32 "$rva"; le32 "$size"; } | dd of="$exe" bs=1 seek="$entry" conv=notrunc status=none
