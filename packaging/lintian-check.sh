#!/bin/sh
# Runs lintian on the .deb files given. Fails on any error but those about the maintainer address (the project
# has no public address yet) and on any warning that README.md here does not explain.
set -eu
here="$(dirname "$0")"
report=$(lintian --allow-root --tag-display-limit 0 "$@") || true
[ -z "$report" ] || echo "$report"
status=0
errors=$(echo "$report" | grep '^E: ' | grep -v -E '^E: [^ ]+ bogus-mail-host(-in-debian-changelog)? .*zorvix@localhost' || true)
if [ -n "$errors" ]; then
    echo "lintian: errors:" >&2
    echo "$errors" >&2
    status=1
fi
for tag in $(echo "$report" | sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' | sort -u); do
    if ! grep -q -- "\`$tag\`" "$here/README.md"; then
        echo "lintian: warning $tag is not explained in packaging/README.md" >&2
        status=1
    fi
done
exit $status
