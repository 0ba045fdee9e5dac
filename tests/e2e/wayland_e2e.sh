#!/usr/bin/env bash
# The real binary on Wayland: a headless weston compositor, a private session bus with a
# fake tray watcher, no X display. The program picks Wayland by itself, shows its first
# poll in the tray item, and ends cleanly on SIGTERM.
#   wayland_e2e.sh MESHDECK STATUS_FIXTURE FAKE_SNI_WATCHER
set -euo pipefail
binary=$1
fixture=$2
fake_sni_watcher=$3

source "$(dirname "$0")/../support/e2e.sh"
source "$(dirname "$0")/../support/private_bus.sh"
chmod 700 "$work"

socket=wayland-meshdeck
XDG_RUNTIME_DIR=$work weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/$socket" ] && break; sleep 0.05; done
[ -S "$work/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"

start_private_bus "$work/dbus"
pids+=("$bus_pid")
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_sni_watcher" "$work/tray.log" &
pids+=($!)

mkdir -p "$work/bin" "$work/home"
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY="$socket" \
    PATH="$work/bin:/usr/bin:/bin" DBUS_SESSION_BUS_ADDRESS="$bus" \
    "$binary" 2>"$work/stderr" &
app=$!
pids+=($app)

for _ in $(seq 100); do
    grep -q 'Tailscale: ✓ Connected — ' "$work/tray.log" 2>/dev/null && break
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/stderr")"
    sleep 0.1
done
grep -q 'Tailscale: ✓ Connected — ' "$work/tray.log" ||
    fail "no first poll in the tray: $(cat "$work/tray.log" 2>/dev/null); stderr: $(cat "$work/stderr")"

kill -TERM "$app"
status=0
for _ in $(seq 40); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "still running 2 s after SIGTERM"
wait "$app" || status=$?
[ "$status" = 0 ] || fail "exit status $status after SIGTERM; stderr: $(cat "$work/stderr")"
echo "wayland end-to-end: all checks passed"
