#!/bin/sh
# Both programs and the tests for 64-bit Windows (mingw-w64, static Qt), the tests run under wine
# on the offscreen platform: scripts/windows-test.sh
set -eu
cmake --preset windows
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
ctest --preset windows -j "${JOBS:-$(nproc)}" -R '^test_(clsHuffman|HuffmanDifferential)$'
