#!/usr/bin/env bash
# The headless modes of the real binary, with no display, a read-only home and a fake
# `tailscale`: the check's output and exit status; the exporter's refusals of a bad or
# busy address; its scrape, accepted by `promtool check metrics`, also while idle clients
# hold connections; a real Prometheus on loopback scraping it and answering a query; its
# end on SIGTERM; and a hung tool, with what it started, ended with a check past its
# timeout and with an exporter told to end.
#   metrics_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
get() { python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' "$1"; }

mkdir -p "$work/bin" "$work/home/.config"
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
chmod 555 "$work/home/.config" "$work/home"  # nothing may be written there
touch "$work/before"
headless() {  # no DISPLAY, no WAYLAND_DISPLAY, no session bus
    env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" "$binary" "$@"
}

# The check: Tailscale healthy alone is OK; with Cloudflare unconfigured, WARNING.
status=0
out=$(headless --check tailscale) || status=$?
[ "$status" = 0 ] || fail "check tailscale: status $status: $out"
case "$out" in "MESHDECK OK - Tailscale ✓ Connected (2 online · 4 peers)|peers_online=2;;;0 peers=4;;;0 fetch_seconds_tailscale="*) ;;
    *) fail "check tailscale said: $out" ;; esac
status=0
out=$(headless --check tailscale cloudflare) || status=$?
[ "$status" = 1 ] || fail "check with Cloudflare unconfigured: status $status: $out"
echo "$out" | head -1 | grep -q '^MESHDECK WARNING - ' || fail "not a warning: $out"
echo "$out" | grep -qx 'Cloudflare: 未配置 API Token / API token not configured' || fail "no detail: $out"
status=0
headless --check --timeout 0 2>"$work/usage" || status=$?
[ "$status" = 3 ] && grep -q '^usage: meshdeck --check' "$work/usage" || fail "bad arguments: status $status"
[ -z "$(find "$work/home" -newer "$work/before")" ] || fail "the check wrote: $(find "$work/home" -newer "$work/before")"

# The calendar: this node's key and the watched peer's (not the others') as events a real
# iCalendar parser reads, with a 7-day alarm; nothing written.
mkdir -p "$work/state/meshdeck"
printf 'nodekey:0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9\tbuild-box\n' \
    >"$work/state/meshdeck/watched.tsv"
touch "$work/before-calendar"
env -i HOME="$work/home" XDG_STATE_HOME="$work/state" PATH="$work/bin:/usr/bin:/bin" \
    "$binary" --calendar tailscale >"$work/calendar.ics" || fail "calendar: status $?"
events=$(/usr/bin/python3 "$here/read_calendar.py" "$work/calendar.ics") || fail "calendar does not parse"
cut -d'|' -f2- <<<"$events" | sort >"$work/events"
printf '%s\n' '2099-03-29T11:02:44Z|build-box peer key expires|-7 days, 0:00:00' \
    '2099-08-10T08:42:17Z|ops-laptop node key expires|-7 days, 0:00:00' >"$work/expected"
diff "$work/expected" "$work/events" || fail "calendar events: $events"
again=$(env -i HOME="$work/home" XDG_STATE_HOME="$work/state" PATH="$work/bin:/usr/bin:/bin" \
    "$binary" --calendar tailscale | /usr/bin/python3 "$here/read_calendar.py" /dev/stdin)
[ "$(cut -d'|' -f1 <<<"$events" | sort)" = "$(cut -d'|' -f1 <<<"$again" | sort)" ] ||
    fail "UIDs changed between runs"
[ -z "$(find "$work/home" "$work/state" -newer "$work/before-calendar")" ] || fail "the calendar wrote a file"

# A hung tool and the helper it started end with the check that stopped waiting for them.
mkdir -p "$work/hung"
cat >"$work/hung/tailscale" <<SH
#!/bin/sh
sleep 600 &
echo "\$\$ \$!" >"$work/hung.pids"
wait
SH
chmod +x "$work/hung/tailscale"
status=0
env -i HOME="$work/home" PATH="$work/hung:/usr/bin:/bin" "$binary" --check --timeout 1 tailscale \
    >"$work/out" || status=$?
[ "$status" = 2 ] || fail "a hung tool past the timeout: status $status: $(cat "$work/out")"
ended() {  # ended PIDFILE: none of its processes lives on
    local p
    for p in $(cat "$1"); do kill -0 "$p" 2>/dev/null && return 1; done
    return 0
}
wait_ended() { for _ in $(seq 50); do ended "$1" && return 0; sleep 0.1; done; return 1; }
wait_ended "$work/hung.pids" || fail "the check left the tool running: $(ps -o pid,args -p "$(tr ' ' , <"$work/hung.pids")")"

# A bad or busy address: a clear error and status 2.
status=0
headless --serve-metrics nonsense 2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -q 'ADDRESS:PORT' "$work/err" || fail "bad address: status $status: $(cat "$work/err")"
# A malformed address is refused, never widened to every interface.
for bad in 256.0.0.0 999.1.1.1 127.0.0.257 127.1 0x7f.0.0.1; do
    status=0
    timeout 10 env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" "$binary" \
        --serve-metrics "$bad:$(free_port)" 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "$bad: status $status: $(cat "$work/err")"
done
port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen()
open(sys.argv[2], "w").close(); time.sleep(60)' "$port" "$work/busy" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/busy" ] && break; sleep 0.1; done
status=0
timeout 10 env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" "$binary" --serve-metrics "127.0.0.1:$port" \
    2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -qx "meshdeck: 127.0.0.1:$port is in use" "$work/err" ||
    fail "busy port: status $status: $(cat "$work/err")"

# The exporter, scraped by hand and checked by promtool.
port=$(free_port)
env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" "$binary" --serve-metrics "127.0.0.1:$port" 2>"$work/exporter.err" &
exporter=$!
pids+=($exporter)
for _ in $(seq 200); do
    get "http://127.0.0.1:$port/metrics" >"$work/metrics" 2>/dev/null &&
        grep -q 'meshdeck_health{service="tailscale",tone="ok"} 1' "$work/metrics" && break
    sleep 0.1
done
grep -q 'meshdeck_health{service="tailscale",tone="ok"} 1' "$work/metrics" || fail "no healthy Tailscale in the scrape"
grep -q 'meshdeck_tailscale_peers{online="true"} 2' "$work/metrics" || fail "no peers in the scrape"
promtool check metrics <"$work/metrics" || fail "promtool check metrics"

# Idle clients, some holding their connections and some reconnecting as they are closed,
# do not keep a scrape waiting.
python3 - "$port" "$work/idle" <<'PY' &
import socket, sys, time
port, ready = int(sys.argv[1]), sys.argv[2]
held = [socket.create_connection(("127.0.0.1", port)) for _ in range(4)]
open(ready, "w").close()
end = time.time() + 60
while time.time() < end:
    for i, s in enumerate(held):
        s.settimeout(0.05)
        try:
            if s.recv(1) == b"":  # closed by the server: come back at once, silent again
                held[i] = socket.create_connection(("127.0.0.1", port))
        except (socket.timeout, OSError):
            pass
PY
pids+=($!)
for _ in $(seq 100); do [ -e "$work/idle" ] && break; sleep 0.1; done
for _ in 1 2 3; do
    python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' \
        "http://127.0.0.1:$port/metrics" || fail "a scrape did not answer in 10 s while idle clients held connections"
done

# A real Prometheus on loopback, its own storage, scraping every second.
pport=$(free_port)
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: meshdeck
    static_configs:
      - targets: ["127.0.0.1:$port"]
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
    --web.listen-address="127.0.0.1:$pport" >"$work/prometheus.log" 2>&1 &
pids+=($!)
query="http://127.0.0.1:$pport/api/v1/query?query=meshdeck_health%7Bservice%3D%22tailscale%22%2Ctone%3D%22ok%22%7D"
answer=""
for _ in $(seq 600); do
    answer=$(get "$query" 2>/dev/null || true)
    echo "$answer" | grep -q '"value":\[[0-9.]*,"1"\]' && break
    sleep 0.1
done
echo "$answer" | grep -q '"value":\[[0-9.]*,"1"\]' ||
    fail "Prometheus did not answer 1: $answer; log: $(tail -5 "$work/prometheus.log")"
echo "prometheus: $answer"

# SIGTERM ends the exporter (the pollers are not waited for).
kill -TERM "$exporter"
status=0
timeout 5 tail --pid="$exporter" -f /dev/null || fail "the exporter outlived SIGTERM"
wait "$exporter" || status=$?
[ "$status" = 0 ] || fail "the exporter ended with status $status"
[ -z "$(find "$work/home" -newer "$work/before")" ] || fail "the exporter wrote into the home"

# An exporter told to end while the tool hangs ends the tool too.
rm -f "$work/hung.pids"
port=$(free_port)
env -i HOME="$work/home" PATH="$work/hung:/usr/bin:/bin" "$binary" --serve-metrics "127.0.0.1:$port" \
    2>/dev/null &
exporter=$!
pids+=($exporter)
for _ in $(seq 100); do [ -s "$work/hung.pids" ] && break; sleep 0.1; done
[ -s "$work/hung.pids" ] || fail "the exporter did not run the tool"
kill -TERM "$exporter"
wait "$exporter" || true
wait_ended "$work/hung.pids" || fail "the exporter left the tool running"
echo "metrics end-to-end: all checks passed"
