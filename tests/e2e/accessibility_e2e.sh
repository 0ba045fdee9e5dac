#!/usr/bin/env bash
# The real binary as a screen reader meets it: in Xvfb, on a private session bus with
# at-spi2-core's accessibility bus, read and operated by an AT-SPI client (pyatspi).
#   accessibility_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
source "$here/../support/xvfb.sh"
start_xvfb

mkdir -p "$work/bin" "$work/home" "$work/state"
chmod 700 "$work"
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"

cat >"$work/session.sh" <<SH
set -euo pipefail
env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \\
    PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb MESHDECK_NOTIFY=0 \\
    DBUS_SESSION_BUS_ADDRESS="\$DBUS_SESSION_BUS_ADDRESS" "$binary" 2>"$work/stderr" &
app=\$!
trap 'kill \$app 2>/dev/null; wait \$app 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/read_accessibility.py"
SH
status=0
timeout 90 dbus-run-session -- "$here/../support/a11y_session.sh" bash "$work/session.sh" \
    2> >(grep -v '^dbus-daemon\|^SpiRegistry\|^X connection' >&2) || status=$?
[ "$status" = 0 ] || { echo "FAIL: accessibility (status $status); app stderr: $(cat "$work/stderr")" >&2; exit 1; }
[ ! -s "$work/stderr" ] || { echo "FAIL: stderr: $(cat "$work/stderr")" >&2; exit 1; }
echo "accessibility end-to-end: all checks passed"
