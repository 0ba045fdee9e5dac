#!/usr/bin/env bash
# Finding, copying and watching peers with the real binary, on X11 (Xvfb, xdotool, xclip)
# and on Wayland (a headless sway, wtype, wl-paste), with a fake notification server on a
# private session bus: Ctrl+F and typing filter the peers, Down and Ctrl+C copy the first
# one's address, the context menu copies its DNS name and watches it, the watched peer
# going offline and coming back is told in two notifications, and the watch outlives a
# restart.
#   lists_e2e.sh MESHDECK STATUS_FIXTURE FAKE_NOTIFICATIONS FAKE_SNI_WATCHER
set -euo pipefail
binary=$1
fixture=$2
fake_notifications=$3
fake_sni_watcher=$4
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"
chmod 755 "$work"  # the compositor runs as another user when we are root

# build-box: online, with both addresses; its state is edited between polls.
set_online() {
    python3 - "$fixture" "$work/status.json" "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for peer in doc["Peer"].values():
    if peer["HostName"] == "build-box":
        peer["Online"] = sys.argv[3] == "true"
json.dump(doc, open(sys.argv[2] + ".new", "w"))
PY
    mv "$work/status.json.new" "$work/status.json"
}
mkdir -p "$work/bin" "$work/home" "$work/state" "$work/run"
chmod 700 "$work/run"
set_online true
printf '#!/bin/sh\ncat "%s"\n' "$work/status.json" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"

source "$here/../support/private_bus.sh"
start_private_bus "$work/dbus"
pids+=("$bus_pid")
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_notifications" "$work/notify.log" &
pids+=($!)
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_sni_watcher" "$work/tray.log" &
pids+=($!)
wait_for 100 env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply \
    --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
    org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || fail "no notification server"

run_app() {  # run_app VAR=VALUE...: the dashboard with a clean environment
    env -i HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
        PATH="$work/bin:/usr/bin:/bin" DBUS_SESSION_BUS_ADDRESS="$bus" "$@" \
        "$binary" 2>>"$work/stderr" &
    app=$!
    pids+=($app)
}
wait_exit() {
    for _ in $(seq 40); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "still running 2 s after Ctrl+Q"
    wait "$app" || fail "exit status $? after Ctrl+Q"
}
told() { grep -c "|$1|" "$work/notify.log" 2>/dev/null || true; }
watched_file=$work/state/meshdeck/watched.tsv
key=nodekey:0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9

# --- X11 ---
source "$here/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")
run_app DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb
win=$(timeout 10 xdotool search --sync --name '^Ops$' | head -1) || fail "no window titled Ops"
xdotool windowfocus --sync "$win"
sleep 1  # the first poll
press() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
press ctrl+1
press ctrl+f
xdotool type --delay 40 build
press Down
press ctrl+c
[ "$(clipboard)" = 100.88.14.2 ] || fail "X11: Ctrl+C on the filtered row gave '$(clipboard)'"
press shift+F10 Down Down Return  # Copy IPv4, Copy IPv6, Copy DNS name
[ "$(clipboard)" = build-box.tail4c2d9.ts.net ] || fail "X11: the menu's DNS name gave '$(clipboard)'"
press shift+F10 End Return  # Watch
wait_for 20 grep -q "^$key	build-box$" "$watched_file" || fail "not kept as watched: $(cat "$watched_file" 2>&1)"
[ "$(stat -c %a "$watched_file")" = 600 ] || fail "watched peers file mode $(stat -c %a "$watched_file")"

set_online false
press F5
wait_for 100 test "$(told 'build-box is offline')" = 1 || fail "no offline notice: $(cat "$work/notify.log" 2>&1)"
grep -q '|build-box is offline|100.88.14.2 · last seen 2024-11-02 17:15:43|1|' "$work/notify.log" ||
    fail "offline notice: $(grep build-box "$work/notify.log")"
wait_for 30 grep -q 'watched: 1 offline' "$work/tray.log" ||
    fail "the tray's tooltip does not tell: $(tail -2 "$work/tray.log" 2>&1)"
set_online true
press F5
wait_for 100 test "$(told 'build-box is back online')" = 1 || fail "no back-online notice: $(cat "$work/notify.log")"
# One notification per peer: the second replaces the first.
grep '|build-box is back online|' "$work/notify.log" | grep -qv '^[^|]*|0|' ||
    fail "the back-online notice did not replace the offline one"
press ctrl+q
wait_exit

# --- Wayland, after a restart: the watch was kept ---
sway_run=$work/sway
mkdir -p "$sway_run"
chmod 700 "$sway_run"
printf 'output HEADLESS-1 resolution 1024x768\n' >"$work/sway.conf"
as_compositor=()
if [ "$(id -u)" = 0 ]; then  # the compositor refuses to run as root
    chown 65534:65534 "$sway_run"
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i HOME="$work/home" XDG_RUNTIME_DIR="$sway_run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman PATH=/usr/bin:/bin "${as_compositor[@]}" sway -c "$work/sway.conf" \
    >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for 100 test -S "$sway_run/wayland-1" || fail "sway did not start: $(cat "$work/sway.log")"
wl=(env XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$sway_run/wayland-1")
run_app WAYLAND_DISPLAY="$sway_run/wayland-1"
swaysock=$(ls "$sway_run"/sway-ipc.*.sock)
wait_for 100 sh -c "SWAYSOCK='$swaysock' swaymsg -t get_tree | grep -q '\"app_id\": \"dev.quillon.meshdeck\"'" ||
    fail "no window on Wayland: $(cat "$work/stderr")"
sleep 1  # the first poll
# Each call is a new virtual keyboard, whose first key may come before its key map: a
# Shift tap goes first.
keys() { "${wl[@]}" wtype -k Shift_L -s 300 "$@" -s 300; }
clipboard() { "${wl[@]}" timeout 5 wl-paste -n 2>/dev/null; }
keys -M ctrl 1 -m ctrl -s 300 -M ctrl f -m ctrl -s 300 build -s 300 -k Down -s 300 -M ctrl c -m ctrl
[ "$(clipboard)" = 100.88.14.2 ] || fail "Wayland: Ctrl+C on the filtered row gave '$(clipboard)'"
keys -M shift -k F10 -m shift -s 300 -k Down -s 100 -k Down -s 100 -k Return
[ "$(clipboard)" = build-box.tail4c2d9.ts.net ] || fail "Wayland: the menu's DNS name gave '$(clipboard)'"
set_online false
keys -k F5
wait_for 100 test "$(told 'build-box is offline')" = 2 || fail "the watch did not outlive the restart: $(cat "$work/notify.log")"
keys -M ctrl q -m ctrl
wait_exit
echo "lists end-to-end: all checks passed"
