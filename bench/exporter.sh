#!/usr/bin/env bash
# The headless exporter against the window, with a large estate (500 peers from a fake
# `tailscale`, 2,000 Cloudflare zones from a local fake API) and the same fetches:
#   - resident memory 12 s after start (the window's after its first frame);
#   - CPU time over an idle stretch, the polls included;
#   - the time of a scrape of /metrics: median and slowest of 50.
#   bench/exporter.sh BUILD_DIR [idle-seconds]   (BUILD_DIR holds bench/estate_window and
#                                                 bench/estate_exporter)
set -euo pipefail
build=$(realpath "$1")
idle=${2:-60}
estate=$build/bench/estate_window
exporter=$build/bench/estate_exporter
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/desktop_session.sh"
start_desktop_session "$work"

start_estate "$work" 500 2000
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
cpu() { awk -v t="$(getconf CLK_TCK)" '{printf "%.3f", ($14 + $15) / t}' "/proc/$pid/stat"; }
idle_cpu() {  # CPU seconds over the idle stretch
    local c0 c1
    c0=$(cpu)
    sleep "$idle"
    c1=$(cpu)
    echo "$c1 - $c0" | bc
}

# The window, as on a desktop.
env -i DISPLAY="$DISPLAY" HOME="$work" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="$bus" \
    PATH="$work/big:/usr/bin:/bin" QT_QPA_PLATFORM=xcb CLOUDFLARE_API_TOKEN=bench \
    "$estate" "$cf/client/v4" "$cf" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name '^Ops$' >/dev/null
sleep 12
window_kb=$(rss)
window_cpu=$(idle_cpu)
kill "$pid"
wait "$pid" 2>/dev/null || true

# The exporter: no display, no bus.
env -i HOME="$work" PATH="$work/big:/usr/bin:/bin" CLOUDFLARE_API_TOKEN=bench \
    "$exporter" "$cf/client/v4" "$cf" "127.0.0.1:$port" >/dev/null 2>&1 &
pid=$!
sleep 12
exporter_kb=$(rss)
scrape=$(python3 - "http://127.0.0.1:$port/metrics" <<'PY'
import statistics, sys, time, urllib.request
url = sys.argv[1]
body = urllib.request.urlopen(url, timeout=5).read().decode()
assert 'meshdeck_cloudflare_zones{status="active"}' in body, "the zones are not in yet"
assert 'meshdeck_tailscale_peers{online="true"} 333' in body, "the peers are not in yet"
times = []
for _ in range(50):
    t = time.perf_counter()
    urllib.request.urlopen(url, timeout=5).read()
    times.append((time.perf_counter() - t) * 1000)
print("median %.2f ms, slowest %.2f ms, %d bytes" % (statistics.median(times), max(times), len(body)))
PY
)
exporter_cpu=$(idle_cpu)
kill "$pid"
wait "$pid" 2>/dev/null || true

echo "memory 12 s in:         exporter ${exporter_kb} KiB, window ${window_kb} KiB, ratio $(echo "scale=2; $exporter_kb / $window_kb" | bc)"
echo "CPU over ${idle} s idle:     exporter ${exporter_cpu} s, window ${window_cpu} s (each with its polls)"
echo "scrape of /metrics:     $scrape (500 peers, 2,000 zones)"
