#!/usr/bin/env bash
# The real binaries with a large estate, generated: PEERS peers from a fake `tailscale`
# (bench/big_status.py) and ZONES Cloudflare zones from a local fake API
# (bench/fake_cloudflare_server.py), under Xvfb and on a private bus as on a desktop.
# For the window (bench/estate_window, the Tailscale screen open, a filter set) and for
# the headless exporter (bench/estate_exporter), over POLLS Tailscale polls after a
# warm-up minute: the process's CPU per 5-second poll (the tool's own excluded), its minor
# page faults per poll, its resident memory and its peak (VmHWM), beside a blank Qt
# window's resident memory.
#   bench/scale.sh BUILD_DIR [PEERS] [ZONES] [POLLS]    (ZONES 0: no Cloudflare at all)
set -euo pipefail
build=$(realpath "$1")
peers=${2:-10000}
zones=${3:-10000}
polls=${4:-12}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/desktop_session.sh"
start_desktop_session "$work"
start_estate "$work" "$peers" "$((zones > 0 ? zones : 1))"
token=bench
[ "$zones" -gt 0 ] || token=

stat_of() { awk '{print $10, $14 + $15}' "/proc/$pid/stat"; }  # minor faults, CPU ticks
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
run() {  # run NAME COMMAND...: starts it, waits a minute, then measures POLLS polls
    local name=$1
    shift
    env -i DISPLAY="$DISPLAY" HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
        DBUS_SESSION_BUS_ADDRESS="$bus" PATH="$work/big:/usr/bin:/bin" QT_QPA_PLATFORM=xcb \
        ${token:+CLOUDFLARE_API_TOKEN=$token} MESHDECK_NOTIFY=0 "$@" >/dev/null 2>>"$work/stderr" &
    pid=$!
    sleep 60
    read -r f0 t0 < <(stat_of)
    sleep $((polls * 5))
    read -r f1 t1 < <(stat_of)
    local ticks
    ticks=$(getconf CLK_TCK)
    printf '%-10s CPU %5.1f ms/poll, %6.0f minor faults/poll, resident %6.1f MiB, peak %6.1f MiB\n' \
        "$name" "$(echo "($t1 - $t0) * 1000 / $ticks / $polls" | bc -l)" \
        "$(echo "($f1 - $f0) / $polls" | bc -l)" "$(echo "$(status_kb VmRSS) / 1024" | bc -l)" \
        "$(echo "$(status_kb VmHWM) / 1024" | bc -l)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

echo "estate: $peers peers ($(du -hL "$work/big.json" | cut -f1) status document), $zones zones"
env -i DISPLAY="$DISPLAY" HOME="$work" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_QPA_PLATFORM=xcb "$build/bench/blank_window" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name '^Blank$' >/dev/null
sleep 2
printf '%-10s resident %6.1f MiB\n' blank "$(echo "$(status_kb VmRSS) / 1024" | bc -l)"
kill "$pid"
wait "$pid" 2>/dev/null || true

# The window on the Tailscale screen with a filter set: Ctrl+1, Ctrl+F, "host-1".
(
    sleep 8
    win=$(xdotool search --onlyvisible --name '^Ops$' | head -1)
    xdotool windowfocus --sync "$win" key ctrl+1 sleep 0.3 key ctrl+f sleep 0.3 type host-1
) &
run window "$build/bench/estate_window" "$cf/client/v4" "$cf"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run exporter "$build/bench/estate_exporter" "$cf/client/v4" "$cf" "127.0.0.1:$port"
python3 -c "
import json, time
t = time.process_time()
for _ in range(3): json.load(open('$work/big.json'))
print('python json.load of the same document: %.0f ms' % ((time.process_time() - t) / 3 * 1000))"
