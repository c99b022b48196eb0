# Sourced by the command-line tests, run as `sh SCRIPT ZORVIX THIS-FILE [MORE...]`: a work folder of their
# own as the current folder, removed at the end; no display of any kind; failures counted.

work=$(mktemp -d) || exit 1
# What a script undoes before its work folder goes (an unmount, say); it may redefine this.
before_removal() { :; }
trap 'before_removal; chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect STATUS NAME COMMAND...: runs COMMAND with out/err captured and checks its exit status.
expect() {
    want=$1
    name=$2
    shift 2
    "$@" >out 2>err
    got=$?
    [ "$got" -eq "$want" ] || fail "$name: exit $got, expected $want; stderr: $(cat err)"
}

# finish MESSAGE: exits with failure when any check failed, else says MESSAGE.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1"
}
