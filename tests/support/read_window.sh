# Sourced by the end-to-end scripts that read the real window as a screen reader does (with
# e2e.sh, xvfb.sh and private_bus.sh, and $binary and $here set): the window started on a
# private session bus with accessibility on, a reader run beside it, and the window's
# standard error required empty. The window's home, state and PATH are under $work.
#   read_window NAME SECONDS "VAR=VALUE ..." READER [ARGS...]
read_window() {
    local name=$1 seconds=$2 vars=$3
    shift 3
    cat >"$work/session.sh" <<SH
set -euo pipefail
env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \\
    PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb MESHDECK_NOTIFY=0 $vars \\
    DBUS_SESSION_BUS_ADDRESS="\$DBUS_SESSION_BUS_ADDRESS" "$binary" 2>"$work/stderr" &
app=\$!
trap 'kill \$app 2>/dev/null; wait \$app 2>/dev/null || true' EXIT
DISPLAY="$DISPLAY" timeout $seconds /usr/bin/python3 $(printf '%q ' "$@")
SH
    local status=0
    mkdir -p "$work/dbus"
    private_bus_config "$work/dbus/bus.conf"
    timeout $((seconds + 30)) dbus-run-session --config-file="$work/dbus/bus.conf" -- \
        "$here/../support/a11y_session.sh" bash "$work/session.sh" \
        2> >(grep -v '^dbus-daemon\|^SpiRegistry\|^X connection' >&2) || status=$?
    [ "$status" = 0 ] || fail "$name (status $status); app stderr: $(cat "$work/stderr")"
    [ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
    echo "$name end-to-end: all checks passed"
}
