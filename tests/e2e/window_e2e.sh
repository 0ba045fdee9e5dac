#!/usr/bin/env bash
# The real binary in a real X window (Xvfb) with a fake `tailscale` on PATH: title, size,
# minimum size and class; the blue badge of a running node; a click on the Tailscale card
# opens its screen and "‹ Overview" returns; shrinking the window re-flows it at once
# while no poll arrives; the background follows a settings portal's light/dark switch on
# a private session bus; a hanging tool is killed after 20 s and fails the card, which a
# notification and the tray item tell; closing the window, SIGTERM and a missing display
# end the process as they should.
#   window_e2e.sh MESHDECK STATUS_FIXTURE FAKE_PORTAL FAKE_NOTIFICATIONS FAKE_SNI_WATCHER
set -euo pipefail
binary=$1
fixture=$2
fake_portal=$3
fake_notifications=$4
fake_sni_watcher=$5
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"
source "$here/../support/private_bus.sh"

# A display of our own.
source "$here/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")

mkdir -p "$work/bin" "$work/home" "$work/state"
cp "$fixture" "$work/status.json"
printf '#!/bin/sh\ncat "%s"\n' "$work/status.json" >"$work/bin/tailscale"
printf '#!/bin/sh\nexec sleep 600\n' >"$work/bin/stuck"
chmod +x "$work/bin/tailscale" "$work/bin/stuck"

run_app() {  # run_app PATHDIR [VAR=VALUE...]: starts the dashboard with a clean environment
    local path=$1
    shift
    env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" \
        XDG_RUNTIME_DIR="$work" PATH="$path:/usr/bin:/bin" QT_QPA_PLATFORM=xcb "$@" \
        "$binary" 2>"$work/stderr" &
    app=$!
    pids+=($app)
    win=$(timeout 10 xdotool search --sync --name '^Ops$' | head -1) || fail "no window titled Ops"
}

color_count() {  # color_count FILE HEX [CROP]: pixels within 6% of the colour
    convert "$1" ${3:+-crop "$3"} -fuzz 6% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info:
}

shot() { import -window "$win" "$work/$1.png"; }

wait_exit() {  # wait_exit PID SECONDS: the exit status, or fail after SECONDS
    local deadline=$(($(date +%s%N) + $2 * 1000000000))
    while kill -0 "$1" 2>/dev/null; do
        [ "$(date +%s%N)" -lt "$deadline" ] || fail "still running after $2 s"
        sleep 0.02
    done
    wait "$1"
}

# --- identity and geometry ---
run_app "$work/bin"
[ "$(xdotool getwindowname "$win")" = "Ops" ] || fail "title is $(xdotool getwindowname "$win")"
xdotool getwindowgeometry "$win" | grep -q 'Geometry: 440x560' || fail "size: $(xdotool getwindowgeometry "$win")"
xprop -id "$win" WM_NORMAL_HINTS | grep -q 'minimum size: 360 by 400' || fail "minimum size"
xprop -id "$win" WM_CLASS | grep -q '"dev.quillon.meshdeck", "dev.quillon.meshdeck"' || fail "class: $(xprop -id "$win" WM_CLASS)"

# --- the running node's blue badge shows on the Tailscale card ---
for _ in $(seq 50); do
    shot overview
    [ "$(color_count "$work/overview.png" '#1D4ED8' 408x80+16+73)" -gt 100 ] && break
    sleep 0.1
done
[ "$(color_count "$work/overview.png" '#1D4ED8' 408x80+16+73)" -gt 100 ] || fail "no blue badge on the Tailscale card"

# --- the card opens the Tailscale screen; "‹ Overview" returns ---
xdotool mousemove --window "$win" 200 100 click 1
sleep 0.5
shot detail
[ "$(color_count "$work/detail.png" '#64748B')" -gt 20 ] || fail "no offline peer badge: the Tailscale screen did not open"
xdotool mousemove --window "$win" 60 29 click 1
sleep 0.5
shot back
diff=$(compare -metric AE "$work/overview.png" "$work/back.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "the overview did not come back ($diff pixels differ)"

# --- closing the window ends the process with status 0 within a second ---
python3 "$here/close_window.py" "$win"
status=0
wait_exit "$app" 1 || status=$?
[ "$status" = 0 ] || fail "exit status $status after closing"
grep -q 'geometry' "$work/state/meshdeck/window-state.ini" || fail "window state not kept"

# --- a tailscale that never exits: the window still answers; SIGTERM ends it at once ---
cp "$work/bin/stuck" "$work/bin/tailscale"
run_app "$work/bin"
sleep 0.5
shot stuck-overview
xdotool mousemove --window "$win" 200 190 click 1  # the Cloudflare card
sleep 0.5
shot stuck-cloudflare
diff=$(compare -metric AE "$work/stuck-overview.png" "$work/stuck-cloudflare.png" null: 2>&1 || true)
[ "$diff" != "0" ] || fail "the window did not answer a click while a fetch hung"

# --- narrower with no poll to help: the cards re-flow at once, badges inside ---
xdotool mousemove --window "$win" 60 29 click 1  # back to the overview
sleep 0.3
amber_box() {  # amber_box FILE: WxH+X+Y around the Cloudflare card's amber "! 未配置" badge
    convert "$1" -crop 1000x30+100+160 +repage -fuzz 6% -fill black +opaque '#B45309' \
        -fill white -opaque '#B45309' -trim -format '%@' info:
}
shot wide
wide_box=$(amber_box "$work/wide.png")
xdotool windowsize "$win" 360 400
ok=
for _ in $(seq 20); do
    sleep 0.05
    shot narrow
    box=$(amber_box "$work/narrow.png")
    right=$((100 + $(echo "$box" | sed -E 's/^([0-9]+)x[0-9]+\+([0-9]+)\+.*/\1 + \2/')))
    # The same badge, whole (same size), now well inside the 360-pixel window.
    if [ "${box%%+*}" = "${wide_box%%+*}" ] && [ "$right" -le 344 ]; then ok=1; break; fi
done
[ -n "$ok" ] || fail "after shrinking to 360x400 the badge is at $box (was $wide_box)"

kill -TERM "$app"
status=0
wait_exit "$app" 1 || status=$?
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"

# --- the desktop's light/dark switch, followed live through a settings portal ---
# A private session bus with a fake portal that prefers dark, then switches.
start_private_bus "$work/dbus"
pids+=("$bus_pid")
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_portal" 1 &
pids+=($!)
printf '#!/bin/sh\ncat "%s"\n' "$work/status.json" >"$work/bin/tailscale"
background() {  # the colour of an empty spot of the window, as RRGGBB
    shot scheme
    convert "$work/scheme.png" -format '%[hex:p{420,540}]' info: | cut -c1-6
}
wait_background() {  # wait_background RRGGBB: within a second
    for _ in $(seq 20); do
        [ "$(background)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "background is $(background), not $1"
}
for _ in $(seq 100); do
    DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    sleep 0.02
done
run_app "$work/bin" DBUS_SESSION_BUS_ADDRESS="$bus"
wait_background 18181B
switch_scheme() {
    DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply \
        --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        dev.quillon.meshdeck.FakePortal.Set "uint32:$1" >/dev/null
}
switch_scheme 0
wait_background FFFFFF
switch_scheme 1
wait_background 18181B
[ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
kill -TERM "$app"
wait_exit "$app" 1 || true

# --- keyboard: Ctrl+1 opens the Tailscale screen, Escape and Alt+Left go back, Ctrl+Q closes ---
printf '#!/bin/sh\ncat "%s"\n' "$work/status.json" >"$work/bin/tailscale"
run_app "$work/bin"
sleep 1
xdotool windowfocus --sync "$win"
shot keys-overview
press() { xdotool key --clearmodifiers "$1"; sleep 0.4; }
press ctrl+1
shot keys-detail
[ "$(color_count "$work/keys-detail.png" '#64748B')" -gt 20 ] || fail "Ctrl+1 did not open the Tailscale screen"
press Escape
shot keys-back
diff=$(compare -metric AE "$work/keys-overview.png" "$work/keys-back.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "Escape did not return to the overview ($diff pixels differ)"
press ctrl+1
press alt+Left
shot keys-back2
diff=$(compare -metric AE "$work/keys-overview.png" "$work/keys-back2.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "Alt+Left did not return to the overview ($diff pixels differ)"
press F5  # a refresh of all three: the window stays and answers
press ctrl+q
status=0
wait_exit "$app" 2 || status=$?
[ "$status" = 0 ] || fail "exit status $status after Ctrl+Q"

# --- a tool that answers once and then hangs: after 20 s it is killed and the card fails
# with that text, which a notification and the tray item on the private bus tell ---
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_notifications" "$work/notify.log" &
pids+=($!)
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_sni_watcher" "$work/tray.log" &
pids+=($!)
cat >"$work/bin/tailscale" <<SH
#!/bin/sh
[ -e "$work/answered" ] && exec sleep 600
touch "$work/answered"
cat "$work/status.json"
SH
run_app "$work/bin" DBUS_SESSION_BUS_ADDRESS="$bus"
for _ in $(seq 300); do  # the time limit after the one answer, and a little more
    grep -q 'Tailscale: × Error' "$work/notify.log" 2>/dev/null && break
    sleep 0.1
done
# Over the cause, the fetch's error, not the card's summary.
grep -q '^Meshdeck|0|dev.quillon.meshdeck|Tailscale: × Error|tailscale status gave no answer in 20 s|2|' \
    "$work/notify.log" || fail "no failure notification: $(cat "$work/notify.log" 2>/dev/null)"
# The repaint follows the notification; a loaded machine (the sanitized suite, all at once on
# two cores) may take a while: up to 30 s.
for _ in $(seq 300); do
    shot hung
    [ "$(color_count "$work/hung.png" '#1D4ED8' 408x80+16+73)" -lt 10 ] && break
    sleep 0.1
done
[ "$(color_count "$work/hung.png" '#1D4ED8' 408x80+16+73)" -lt 10 ] || fail "the card kept its blue badge"
# The tray item: registered with the cards' digest, then the failure in it, asking for attention.
grep -q '^dev.quillon.meshdeck|Meshdeck|ApplicationStatus|Active|Meshdeck|Tailscale: ✓ Connected — ' \
    "$work/tray.log" || fail "no tray item: $(cat "$work/tray.log" 2>/dev/null)"
for _ in $(seq 20); do grep -q 'NeedsAttention' "$work/tray.log" 2>/dev/null && break; sleep 0.1; done
grep -q '|NeedsAttention|Meshdeck|Tailscale: × Error — 0 online · 0 peers' \
    "$work/tray.log" || fail "tray tooltip: $(cat "$work/tray.log")"
# The window's icon, for the taskbar.
# (Read whole first: with pipefail, grep -q quitting early would fail the long listing.)
icon=$(xprop -id "$win" _NET_WM_ICON)
[[ $icon == "_NET_WM_ICON(CARDINAL) = "* ]] || fail "no window icon: ${icon:0:80}"
# The failures that follow, each going stale in turn, are the same episode: told once.
sleep 16  # past the failed reading's staleness deadline and the next failure
[ "$(grep -c '|Tailscale: ' "$work/notify.log")" = 1 ] ||
    fail "the hung tool was told more than once: $(cat "$work/notify.log")"
kill -TERM "$app"
wait_exit "$app" 1 || true

# --- no display: one dated line on standard error, status 1 ---
status=0
env -i HOME="$work/home" DISPLAY=:9999 QT_QPA_PLATFORM=xcb "$binary" 2>"$work/stderr" || status=$?
[ "$status" = 1 ] || fail "exit status $status without a display"
[ "$(wc -l <"$work/stderr")" = 1 ] || fail "stderr: $(cat "$work/stderr")"
grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .+' "$work/stderr" || fail "stderr: $(cat "$work/stderr")"

echo "window end-to-end: all checks passed"
