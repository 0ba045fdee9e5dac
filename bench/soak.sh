#!/usr/bin/env bash
# Runs the real binary under Xvfb for a while (default 600 s) with fake services: a
# `tailscale` that fails every other time, a local analytics server, and a Cloudflare
# token whose requests cannot reach the API. Records resident memory every 10 s, clicks
# a card every minute to check the window answers, and lists what was written to disk.
#   bench/soak.sh build/src/meshdeck [seconds]
set -euo pipefail
app=$(realpath "$1")
total=${2:-600}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

for n in $(seq 200 249); do [ -e "/tmp/.X11-unix/X$n" ] || { export DISPLAY=":$n"; break; }; done
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

mkdir -p "$work/bin" "$work/home" "$work/state" "$work/config" "$work/run" "$work/cwd"
chmod 700 "$work/run"
cp "$here/../tests/tailscale/fixtures/status_running.json" "$work/status.json"
cat >"$work/bin/tailscale" <<SH
#!/bin/sh
n=\$(cat "$work/count" 2>/dev/null || echo 0); echo \$((n + 1)) >"$work/count"
if [ \$((n % 2)) = 1 ]; then echo "failed to connect to local tailscaled" >&2; exit 1; fi
cat "$work/status.json"
SH
chmod +x "$work/bin/tailscale"
python3 "$here/../tests/support/fake_umami_server.py" "$work/port" &
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done

touch "$work/marker"
cd "$work/cwd"
env -i DISPLAY="$DISPLAY" HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/run" PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb \
    UMAMI_BASE_URL="http://127.0.0.1:$(cat "$work/port")" UMAMI_USERNAME=admin UMAMI_PASSWORD=soak \
    CLOUDFLARE_API_TOKEN=soak-token "$app" 2>"$work/stderr" &
pid=$!
win=$(timeout 10 xdotool search --sync --name '^Ops$' | head -1)

echo "seconds rss_kib"
clicks=0 answered=0
for ((t = 0; t <= total; t += 10)); do
    kill -0 "$pid" 2>/dev/null || { echo "the process died" >&2; exit 1; }
    echo "$t $(awk '/VmRSS/ {print $2}' "/proc/$pid/status")" | tee -a "$work/rss"
    if ((t > 0 && t % 60 == 0)); then
        import -window "$win" "$work/before.png"
        xdotool mousemove --window "$win" 200 280 click 1  # the Umami card
        sleep 0.5
        import -window "$win" "$work/after.png"
        xdotool mousemove --window "$win" 60 29 click 1    # back
        clicks=$((clicks + 1))
        [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)" != 0 ] && answered=$((answered + 1))
    fi
    ((t < total)) && sleep 10
done
after_minute=$(awk '$1 == 60 {print $2}' "$work/rss")
last=$(tail -1 "$work/rss" | cut -d' ' -f2)
max=$(awk '$1 >= 60 {if ($2 > m) m = $2} END {print m}' "$work/rss")
echo "resident memory: ${after_minute} KiB at 60 s, ${last} KiB at ${total} s, at most ${max} KiB after the first minute (growth $((last - after_minute)) KiB)"
echo "clicks answered: $answered of $clicks"
echo "tailscale runs: $(cat "$work/count")"
echo "files written (besides the window state):"
find "$work/home" "$work/state" "$work/config" "$work/cwd" -newer "$work/marker" -type f ! -name window-state.ini -print | sed "s|$work/||" || true
echo "standard error: $(wc -l <"$work/stderr") lines"
kill -TERM "$pid"
wait "$pid" || true
