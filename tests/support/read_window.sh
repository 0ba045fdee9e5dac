# Sourced by the end-to-end scripts that read the real window as a screen reader does (with
# $binary and $here set; it brings e2e.sh, xvfb.sh and private_bus.sh): prepare_window starts
# the display and makes the window's home, state and PATH folders under $work; read_window
# starts the window on a private session bus with accessibility on, runs a reader beside it
# and requires the window's standard error empty.
#   prepare_window [WIDTHxHEIGHT]
#   read_window NAME SECONDS "VAR=VALUE ..." READER [ARGS...]
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$support/e2e.sh"
source "$support/xvfb.sh"
source "$support/private_bus.sh"

prepare_window() {
    start_xvfb "$@"
    pids+=("$xvfb_pid")
    mkdir -p "$work/bin" "$work/home" "$work/state"
    chmod 700 "$work"
}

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
        "$support/a11y_session.sh" bash "$work/session.sh" \
        2> >(grep -v '^dbus-daemon\|^SpiRegistry\|^X connection' >&2) || status=$?
    [ "$status" = 0 ] || fail "$name (status $status); app stderr: $(cat "$work/stderr")"
    [ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
    echo "$name end-to-end: all checks passed"
}
