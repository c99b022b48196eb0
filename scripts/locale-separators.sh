#!/bin/sh
# Remakes the table kSeparators of platform/Numbers.cpp from the locale data of the Qt the
# build uses (pkg-config's Qt6Core): every locale whose decimal point or group separator is not
# C's, a territory only where it differs from its language's own locale.
#   sh scripts/locale-separators.sh [platform/Numbers.cpp]
set -eu
here=$(dirname "$0")
target=${1:-platform/Numbers.cpp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC "$here/locale-separators.cpp" $(pkg-config --cflags --libs Qt6Core) -o "$work/separators"
"$work/separators" >"$work/rows"
version=$(pkg-config --modversion Qt6Core)
python3 - "$target" "$work/rows" "$version" <<'PY'
import re, sys
path, rows, version = sys.argv[1:4]
body = "    " + " ".join(line.strip() for line in open(rows) if line.strip())
note = f"// Made by scripts/locale-separators.sh from the locale data of Qt {version}.\n"
source = open(path, encoding="utf-8").read()
source, found = re.subn(r"(?:// Made by scripts/locale-separators\.sh[^\n]*\n)?"
                        r"(constexpr LocaleSeparators kSeparators\[\] = \{\n).*?(\n\};)",
                        lambda m: note + m.group(1) + body + m.group(2), source, flags=re.S)
if found != 1:
    sys.exit(f"{path}: the table kSeparators was not found")
open(path, "w", encoding="utf-8").write(source)
PY
clang-format -i "$target"
echo "$target: $(wc -l <"$work/rows") locales (Qt $version)"
