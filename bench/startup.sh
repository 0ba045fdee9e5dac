#!/usr/bin/env bash
# The whole program against a blank Qt window (same size, a few CJK texts), under Xvfb and
# on a private session bus as on a desktop:
#   - launch to a mapped, painted window: median of 7 runs each, after a warm-up pair;
#   - resident memory with the ordinary fixtures (median of 7, 2 s after the window);
#   - resident memory with a large estate, 500 peers and 2,000 Cloudflare zones from local
#     fakes, after opening the Cloudflare screen and scrolling through it, and where it
#     differs from the blank window, mapping by mapping (smaps_diff.py);
#   - CPU time over an idle stretch (skipped with 0).
#   bench/startup.sh BUILD_DIR [idle-seconds]      (BUILD_DIR holds src/ and bench/)
set -euo pipefail
build=$(realpath "$1")
idle=${2:-120}
app=$build/src/meshdeck
estate=$build/bench/estate_window
blank=$build/bench/blank_window
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/desktop_session.sh"
start_desktop_session "$work"

mkdir -p "$work/bin" "$work/big" "$work/run"
chmod 700 "$work/run"
cp "$here/../tests/tailscale/fixtures/status_running.json" "$work/status.json"
printf '#!/bin/sh\ncat "%s"\n' "$work/status.json" >"$work/bin/tailscale"
python3 "$here/big_status.py" "$work/big.json"
printf '#!/bin/sh\ncat "%s"\n' "$work/big.json" >"$work/big/tailscale"
chmod +x "$work/bin/tailscale" "$work/big/tailscale"
python3 "$here/fake_cloudflare_server.py" "$work/cfport" 2000 &
for _ in $(seq 100); do [ -s "$work/cfport" ] && break; sleep 0.05; done
cf="http://127.0.0.1:$(cat "$work/cfport")"

launch() {  # launch PATHDIR [VAR=VALUE...] BINARY [ARGS...]: in a clean desktop-like environment
    local path=$1
    shift
    env -i DISPLAY="$DISPLAY" HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
        DBUS_SESSION_BUS_ADDRESS="$bus" PATH="$path:/usr/bin:/bin" QT_QPA_PLATFORM=xcb \
        "$@" >/dev/null 2>>"$work/stderr" &
    pid=$!
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

measure() {  # measure TITLE BINARY: prints "milliseconds rss_kib"
    local start end title=$1
    shift
    start=$(date +%s%N)
    launch "$work/bin" "$@"
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "$title ended before its window showed: $(tail -3 "$work/stderr")" >&2; exit 1; }
        sleep 0.002
    done
    end=$(date +%s%N)
    sleep 2
    echo "$(((end - start) / 1000000)) $(rss)"
    stop
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }

measure Ops "$app" >/dev/null  # the warm-up pair: caches filled for both
measure Blank "$blank" >/dev/null
: >"$work/app"
: >"$work/blank"
for _ in 1 2 3 4 5 6 7; do  # interleaved, so that a busy moment hits both alike
    measure Ops "$app" >>"$work/app"
    measure Blank "$blank" >>"$work/blank"
done
app_ms=$(cut -d' ' -f1 "$work/app" | median); app_kb=$(cut -d' ' -f2 "$work/app" | median)
blank_ms=$(cut -d' ' -f1 "$work/blank" | median); blank_kb=$(cut -d' ' -f2 "$work/blank" | median)
echo "start to first frame:   dashboard ${app_ms} ms, blank window ${blank_ms} ms, ratio $(ratio "$app_ms" "$blank_ms")"
echo "  samples (ms):         dashboard $(cut -d' ' -f1 "$work/app" | tr '\n' ' ')/ blank $(cut -d' ' -f1 "$work/blank" | tr '\n' ' ')"
echo "memory, fixtures:       dashboard ${app_kb} KiB, blank window ${blank_kb} KiB, ratio $(ratio "$app_kb" "$blank_kb")"
launch "$work/bin" "$blank"
xdotool search --sync --onlyvisible --name '^Blank$' >/dev/null
sleep 2
blank_anon=$(awk '/^Anonymous:/ {s += $2} END {print s}' "/proc/$pid/smaps")
cp "/proc/$pid/smaps" "$work/blank.smaps"
stop

# The large estate: wait for both fetches, open the Cloudflare screen, scroll to the end.
# Only this run has a token, and it goes to the local fake alone.
launch "$work/big" CLOUDFLARE_API_TOKEN=bench "$estate" "$cf/client/v4" "$cf"
win=$(xdotool search --sync --onlyvisible --name '^Ops$' | head -1)
sleep 4
xdotool mousemove --window "$win" 200 190 click 1
sleep 0.5
xdotool mousemove --window "$win" 220 400
for _ in $(seq 60); do xdotool click 5; sleep 0.01; done
sleep 2
estate_kb=$(rss)
anon_kb=$(awk '/^Anonymous:/ {s += $2} END {print s}' "/proc/$pid/smaps")
cp "/proc/$pid/smaps" "$work/estate.smaps"
stop
echo "memory, large estate:   dashboard ${estate_kb} KiB (${anon_kb} KiB anonymous), blank window ${blank_kb} KiB (${blank_anon} KiB anonymous), ratio $(ratio "$estate_kb" "$blank_kb")"
echo "  the largest differences, mapping by mapping:"
python3 "$here/smaps_diff.py" "$work/estate.smaps" "$work/blank.smaps" 12

if [ "$idle" -gt 0 ]; then
    launch "$work/bin" "$app"
    xdotool search --sync --onlyvisible --name '^Ops$' >/dev/null
    sleep 3
    read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    sleep "$idle"
    read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    ticks=$(getconf CLK_TCK)
    echo "idle CPU over ${idle} s:  $(echo "scale=3; ($u1 - $u0 + $s1 - $s0) / $ticks" | bc) s (includes the 5-second Tailscale poll)"
    stop
fi
