#!/usr/bin/env bash
# Start-up time (launch to a mapped, painted window) and resident memory of the real
# binary against a blank Qt window of the same size, under Xvfb, five runs each; then the
# CPU time the dashboard uses over an idle stretch.
#   bench/startup.sh build/src/meshdeck build/bench/blank_window [idle-seconds]
set -euo pipefail
app=$(realpath "$1")
blank=$(realpath "$2")
idle=${3:-120}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

for n in $(seq 150 199); do [ -e "/tmp/.X11-unix/X$n" ] || { export DISPLAY=":$n"; break; }; done
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "{\\"BackendState\\":\\"Running\\",\\"Self\\":{\\"HostName\\":\\"bench\\"}}"\n' >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"

measure() {  # measure BINARY TITLE: prints "milliseconds rss_kib"
    local start end pid
    start=$(date +%s%N)
    env -i DISPLAY="$DISPLAY" HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
        PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb "$1" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    sleep 2
    echo "$(((end - start) / 1000000)) $(awk '/VmRSS/ {print $2}' "/proc/$pid/status")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for who in app blank; do
    : >"$work/$who"
    for _ in 1 2 3 4 5; do
        if [ "$who" = app ]; then measure "$app" Ops; else measure "$blank" Blank; fi >>"$work/$who"
    done
done
app_ms=$(cut -d' ' -f1 "$work/app" | median); app_kb=$(cut -d' ' -f2 "$work/app" | median)
blank_ms=$(cut -d' ' -f1 "$work/blank" | median); blank_kb=$(cut -d' ' -f2 "$work/blank" | median)
echo "start to first frame: dashboard ${app_ms} ms, blank window ${blank_ms} ms, ratio $(echo "scale=2; $app_ms / $blank_ms" | bc)"
echo "resident memory:      dashboard ${app_kb} KiB, blank window ${blank_kb} KiB, ratio $(echo "scale=2; $app_kb / $blank_kb" | bc)"

if [ "$idle" -gt 0 ]; then
    env -i DISPLAY="$DISPLAY" HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
        PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb "$app" >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --name '^Ops$' >/dev/null
    sleep 3
    read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    sleep "$idle"
    read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    ticks=$(getconf CLK_TCK)
    echo "idle CPU over ${idle} s: $(echo "scale=3; ($u1 - $u0 + $s1 - $s0) / $ticks" | bc) s (includes the 5-second Tailscale poll)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
fi
