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
    kill "$umami_pid" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
source "$here/../support/xvfb.sh"
source "$here/../support/private_bus.sh"
start_xvfb

mkdir -p "$work/bin" "$work/home" "$work/state"
chmod 700 "$work"
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
# An analytics server, so that the Umami screen has its figures and its chart.
python3 "$here/../support/fake_umami_server.py" "$work/umami.port" &
umami_pid=$!
for _ in $(seq 50); do [ -s "$work/umami.port" ] && break; sleep 0.1; done
[ -s "$work/umami.port" ] || { echo "FAIL: the fake analytics server did not start" >&2; exit 1; }
umami="UMAMI_BASE_URL=http://127.0.0.1:$(cat "$work/umami.port") UMAMI_API_TOKEN=e2e-token UMAMI_WEBSITE_ID=site-1"

cat >"$work/session.sh" <<SH
set -euo pipefail
env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \\
    PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb MESHDECK_NOTIFY=0 $umami \\
    DBUS_SESSION_BUS_ADDRESS="\$DBUS_SESSION_BUS_ADDRESS" "$binary" 2>"$work/stderr" &
app=\$!
trap 'kill \$app 2>/dev/null; wait \$app 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/read_accessibility.py"
SH
status=0
mkdir -p "$work/dbus"
private_bus_config "$work/dbus/bus.conf"
timeout 90 dbus-run-session --config-file="$work/dbus/bus.conf" -- "$here/../support/a11y_session.sh" bash "$work/session.sh" \
    2> >(grep -v '^dbus-daemon\|^SpiRegistry\|^X connection' >&2) || status=$?
[ "$status" = 0 ] || { echo "FAIL: accessibility (status $status); app stderr: $(cat "$work/stderr")" >&2; exit 1; }
[ ! -s "$work/stderr" ] || { echo "FAIL: stderr: $(cat "$work/stderr")" >&2; exit 1; }
echo "accessibility end-to-end: all checks passed"
