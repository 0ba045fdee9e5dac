#!/usr/bin/env bash
# Several Umami websites through the real window, on X11, against a stand-in analytics
# server with three of them ("*": every website the account can see): the list, most views
# today first, as a screen reader reads it (AT-SPI on a private session bus); a website
# opened with the keyboard (its referrers and countries by name); Escape back to the list.
#   umami_sites_e2e.sh MESHDECK
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"
source "$here/../support/xvfb.sh"
source "$here/../support/private_bus.sh"
start_xvfb
pids+=("$xvfb_pid")

mkdir -p "$work/bin" "$work/home" "$work/state"
chmod 700 "$work"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
python3 "$here/../support/fake_umami_server.py" "$work/umami.port" &
pids+=($!)
wait_for 50 test -s "$work/umami.port" || fail "the fake analytics server did not start"
umami="UMAMI_BASE_URL=http://127.0.0.1:$(cat "$work/umami.port") UMAMI_API_TOKEN=e2e-token UMAMI_WEBSITE_ID=*"

cat >"$work/session.sh" <<SH
set -euo pipefail
env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \\
    PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb MESHDECK_NOTIFY=0 $umami \\
    DBUS_SESSION_BUS_ADDRESS="\$DBUS_SESSION_BUS_ADDRESS" "$binary" 2>"$work/stderr" &
app=\$!
trap 'kill \$app 2>/dev/null; wait \$app 2>/dev/null || true' EXIT
DISPLAY="$DISPLAY" timeout 60 /usr/bin/python3 "$here/read_sites.py"
SH
status=0
mkdir -p "$work/dbus"
private_bus_config "$work/dbus/bus.conf"
timeout 90 dbus-run-session --config-file="$work/dbus/bus.conf" -- "$here/../support/a11y_session.sh" bash "$work/session.sh" \
    2> >(grep -v '^dbus-daemon\|^SpiRegistry\|^X connection' >&2) || status=$?
[ "$status" = 0 ] || fail "several websites (status $status); app stderr: $(cat "$work/stderr")"
[ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
echo "several websites end-to-end: all checks passed"
