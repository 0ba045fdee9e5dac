#!/usr/bin/env bash
# The X server goes away under the running dashboard while a fetch hangs: the process must
# end on its own within a few seconds, with the toolkit's status 1 and not by a signal
# (no hang joining a blocked poller, no abort tearing down a running one). Once with the
# tool hanging from the start, once after a large estate (500 peers) has been shown.
#   display_loss_e2e.sh MESHDECK
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/../support/xvfb.sh"

mkdir -p "$work/bin" "$work/home" "$work/state"
python3 - "$work/large.json" <<'EOF'
import json, sys
peers = {f"nodekey:{i:04x}": {"ID": f"n{i}", "HostName": f"host-{i}", "DNSName": f"host-{i}.tail.ts.net.",
                               "OS": "linux", "TailscaleIPs": [f"100.64.{i // 256}.{i % 256}"],
                               "Online": i % 3 != 0, "LastSeen": "2024-11-02T09:00:00Z"}
         for i in range(500)}
doc = {"Version": "1.78.1", "BackendState": "Running", "Self": {"HostName": "ops", "Online": True},
       "TailscaleIPs": ["100.64.0.1"], "Peer": peers}
json.dump(doc, open(sys.argv[1], "w"))
EOF
# The first run answers with the estate; every later one hangs, as a wedged daemon would.
cat >"$work/bin/tailscale" <<EOF
#!/bin/sh
if [ -e "$work/answered" ]; then exec sleep 30; fi
touch "$work/answered"
cat "$work/large.json"
EOF
chmod +x "$work/bin/tailscale"

lose_display() {  # lose_display LABEL: start, wait for the window, kill the X server, time the end
    start_xvfb
    pids+=("$xvfb_pid")
    env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" \
        XDG_RUNTIME_DIR="$work" PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb \
        MESHDECK_NOTIFY=0 "$binary" 2>"$work/stderr" &
    local app=$!
    pids+=($app)
    timeout 10 xdotool search --sync --name '^Ops$' >/dev/null || fail "$1: no window titled Ops"
    sleep 1.5  # the poller is inside the hanging tool by now
    kill -9 "$xvfb_pid"
    local deadline=$(($(date +%s) + 5))
    while kill -0 "$app" 2>/dev/null; do
        [ "$(date +%s)" -le "$deadline" ] || fail "$1: still running 5 s after the display went"
        sleep 0.05
    done
    local status=0
    wait "$app" || status=$?
    [ "$status" = 1 ] || fail "$1: exit status $status after the display went (stderr: $(cat "$work/stderr"))"
}

touch "$work/answered"
lose_display "hanging from the start"
rm "$work/answered"
lose_display "after 500 peers"
[ -e "$work/answered" ] || fail "the estate was never read"
echo "display loss end-to-end: all checks passed"
