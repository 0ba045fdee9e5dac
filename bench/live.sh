#!/usr/bin/env bash
# The real window reading a generated tailnet of PEERS peers both ways, side by side in one
# run, under Xvfb and on a private bus as on a desktop: live, through a stand-in daemon on
# a unix socket (tests/support/fake_tailscaled.py serving bench/big_status.py's estate:
# nothing changing; 200 peers patched every 5 s; 1,000 patches a second), and through the
# stand-in tool polled every 5 s (bench/desktop_session.sh's). For each, after a warm-up,
# over SECONDS seconds with the Tailscale screen open: the process's CPU per 5 s (summed
# over its threads from /proc/PID/task/*/schedstat, in nanoseconds; the tool's own runs
# apart, from the reaped children's ticks), the UI thread's alone (the main thread, whose
# task id is the process's), resident memory and its peak (VmHWM) beside a blank Qt
# window's; the headless exporter's CPU and memory on the same stream, nothing changing and
# 200 peers patched; then patch to painted frame (bench/live_latency.py) and Python's
# json.load of the same status document.
#   bench/live.sh BUILD_DIR [PEERS] [SECONDS] [ROUNDS]   (LIVE_SHOT=FILE.png: the window, once)
set -euo pipefail
build=$(realpath "$1")
peers=${2:-10000}
seconds=${3:-30}
rounds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/desktop_session.sh"
start_desktop_session "$work"
start_estate "$work" "$peers" 1
# The tool as the estate's, but printing the document of OFFLINE while it is there.
python3 - "$work/big.0.json" "$work/offline.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for peer in doc["Peer"].values():
    if peer["HostName"] == "host-00001":
        peer["Online"] = False
json.dump(doc, open(sys.argv[2], "w"))
PY
mkdir -p "$work/cli"
cat >"$work/cli/tailscale" <<SH
#!/bin/sh
[ "\$1 \$2" = "status --json" ] && [ -f "$work/cli/override" ] && exec cat "$work/cli/override"
exec "$work/big/tailscale" "\$@"
SH
chmod +x "$work/cli/tailscale"

daemon=
start_daemon() {  # start_daemon [OPTIONS]: the stand-in daemon, anew, with a patch rate
    [ -z "$daemon" ] || { kill "$daemon"; wait "$daemon" 2>/dev/null || true; }
    rm -f "$work/tailscaled.sock" "$work/trigger" "$work/trigger.sent"
    python3 "$here/../tests/support/fake_tailscaled.py" "$work/tailscaled.sock" "$work/big.0.json" \
        "$work/trigger" host-00001 "$@" &
    daemon=$!
    for _ in $(seq 200); do [ -S "$work/tailscaled.sock" ] && return; sleep 0.05; done
    echo "the stand-in daemon did not start" >&2
    exit 1
}

cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{n += $1} END {printf "%.0f\n", n}'; }
ui_ns() { awk '{print $1}' "/proc/$pid/task/$pid/schedstat"; }
child_ticks() { awk '{print $16 + $17}' "/proc/$pid/stat"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
mib() { echo "scale=1; $1 / 1024" | bc; }
per5() { echo "scale=2; $1 / 1000000 * 5 / $seconds" | bc; }  # ns over the run → ms per 5 s

window() {  # window SOCKET: the real window, the Tailscale screen opened
    env -i DISPLAY="$DISPLAY" HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
        DBUS_SESSION_BUS_ADDRESS="$bus" PATH="$work/cli:/usr/bin:/bin" QT_QPA_PLATFORM=xcb \
        MESHDECK_NOTIFY=0 TAILSCALE_SOCKET="$1" "$build/src/meshdeck" >/dev/null 2>>"$work/stderr" &
    pid=$!
    win=$(xdotool search --sync --onlyvisible --name '^Ops$' | head -1)
    sleep 3
    xdotool windowfocus --sync "$win" key ctrl+1
}
exporter() {  # exporter SOCKET: the headless exporter, its stream as the window's
    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    env -i HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
        PATH="$work/cli:/usr/bin:/bin" TAILSCALE_SOCKET="$1" \
        "$build/src/meshdeck-headless" --serve-metrics "127.0.0.1:$port" >/dev/null 2>"$work/exporter.stderr" &
    pid=$!
    for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/metrics" >/dev/null && return; sleep 0.1; done
    echo "the exporter did not answer" >&2
    exit 1
}
stop_window() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

measure() {  # measure NAME: the window's CPU and memory over the run, after a warm-up
    sleep 20
    local c0 u0 k0 c1 u1 k1 ticks
    c0=$(cpu_ns); u0=$(ui_ns); k0=$(child_ticks)
    sleep "$seconds"
    c1=$(cpu_ns); u1=$(ui_ns); k1=$(child_ticks)
    ticks=$(getconf CLK_TCK)
    printf '%-24s CPU %7.2f ms/5 s (UI thread %7.2f, tool %6.1f), resident %5.1f MiB, peak %5.1f MiB\n' \
        "$1" "$(per5 $((c1 - c0)))" "$(per5 $((u1 - u0)))" \
        "$(echo "scale=1; ($k1 - $k0) * 1000 / $ticks * 5 / $seconds" | bc)" \
        "$(mib "$(status_kb VmRSS)")" "$(mib "$(status_kb VmHWM)")"
}

latency() {  # latency NAME WAY ARGS...: patch to painted frame, ROUNDS times
    local name=$1 geometry w h
    shift
    geometry=$(xdotool getwindowgeometry --shell "$win")
    w=$(echo "$geometry" | awk -F= '$1 == "WIDTH" {print $2}')
    h=$(echo "$geometry" | awk -F= '$1 == "HEIGHT" {print $2}')
    # The peer list: below the screen's header, above the footer (where the data's age is).
    local figures
    figures=$(python3 "$here/live_latency.py" "$win" "${w}x$((h * 6 / 10))+0+$((h * 2 / 10))" \
        "$rounds" "$@" | sort -n | tr '\n' ' ')
    printf '%-24s patch to painted frame: %s ms (median %s)\n' "$name" "$figures" \
        "$(echo "$figures" | tr ' ' '\n' | grep . | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
}

echo "estate: $peers peers ($(du -hL "$work/big.json" | cut -f1) status document), ${seconds} s a run"
env -i DISPLAY="$DISPLAY" HOME="$work" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_QPA_PLATFORM=xcb "$build/bench/blank_window" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name '^Blank$' >/dev/null
sleep 2
printf '%-24s resident %5.1f MiB\n' "blank window" "$(mib "$(status_kb VmRSS)")"
kill "$pid"
wait "$pid" 2>/dev/null || true

start_daemon
window "$work/tailscaled.sock"
measure "live, nothing changing"
[ -z "${LIVE_SHOT:-}" ] || import -window "$win" "$LIVE_SHOT"  # what the crop is taken of
latency "live" socket "$work/trigger"
stop_window
start_daemon --count 200 --every 5
window "$work/tailscaled.sock"
measure "live, 200 peers / 5 s"
stop_window
start_daemon --rate 1000
window "$work/tailscaled.sock"
measure "live, 1,000 patches / s"
stop_window
start_daemon
exporter "$work/tailscaled.sock"
measure "exporter, nothing changing"
stop_window
start_daemon --count 200 --every 5
exporter "$work/tailscaled.sock"
measure "exporter, 200 peers / 5 s"
stop_window
window "$work/absent.sock"
measure "tool, every 5 s"
latency "tool" tool "$work/cli/override" "$work/offline.json"
stop_window

python3 -c "
import json, statistics, time
runs = []
for _ in range(5):
    t = time.process_time()
    json.load(open('$work/big.json'))
    runs.append(time.process_time() - t)
print('python json.load of the same document: %.1f ms (median of 5)' % (statistics.median(runs) * 1000))"
[ ! -s "$work/stderr" ] || { echo "the window's standard error:"; head -5 "$work/stderr"; }
