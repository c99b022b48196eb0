#!/bin/sh
# Runs lintian with --pedantic on the .deb or .changes files given. Fails on any error and on any
# warning, information or pedantic tag that README.md here does not explain.
set -eu
here="$(dirname "$0")"
report=$(lintian --allow-root --pedantic --display-info --display-experimental --tag-display-limit 0 "$@") || true
[ -z "$report" ] || echo "$report"
status=0
errors=$(echo "$report" | grep '^E: ' || true)
if [ -n "$errors" ]; then
    echo "lintian: errors:" >&2
    echo "$errors" >&2
    status=1
fi
for tag in $(echo "$report" | sed -n 's/^[WIPX]: [^ ]* \([^ ]*\).*/\1/p' | sort -u); do
    if ! grep -q -- "\`$tag\`" "$here/README.md"; then
        echo "lintian: $tag is not explained in packaging/README.md" >&2
        status=1
    fi
done
exit $status
