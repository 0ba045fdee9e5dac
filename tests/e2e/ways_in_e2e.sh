#!/usr/bin/env bash
# The ways in through the real window, on X11, against the three stand-ins at once: the
# Tailscale tool printing a tailnet with build-box online; the analytics server with three
# websites; and the Cloudflare API with one zone and two remotely managed tunnels whose
# rules send their hostnames to build-box by its MagicDNS name, one of them down. The
# window is the one the bench runs (the same window, its Cloudflare client given the
# stand-in's address). As a screen reader reads it (AT-SPI on a private session bus): the
# overview's "Ways in" line counts five hostnames and one broken, Ctrl+4 opens the map whose
# rows read their chains link by link, the broken one first and its tunnel said down, and
# Escape goes back to the overview. Given a file, the map is also drawn into it at 1280x900.
#   ways_in_e2e.sh ESTATE_WINDOW STATUS_FIXTURE [SCREENSHOT.png]
set -euo pipefail
estate=$1
fixture=$2
screenshot=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/read_window.sh"
prepare_window 1280x900
printf '#!/bin/sh\n[ "$1 $2" = "status --json" ] || exit 1\nexec cat "%s"\n' "$fixture" \
    >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
python3 "$here/../support/fake_umami_server.py" "$work/umami.port" &
pids+=($!)
# Two zones, four tunnels (healthy, degraded, down, inactive; the even ones remotely
# managed, with a DNS record in the first zone), their services on build-box.
python3 "$here/../../bench/fake_cloudflare_server.py" "$work/cloudflare.port" 2 4 \
    build-box.tail4c2d9.ts.net &
pids+=($!)
wait_for 50 test -s "$work/umami.port" || fail "the fake analytics server did not start"
wait_for 50 test -s "$work/cloudflare.port" || fail "the fake Cloudflare API did not start"
cf=http://127.0.0.1:$(cat "$work/cloudflare.port")
printf '#!/bin/sh\nexec "%s" "%s" "%s"\n' "$estate" "$cf/client/v4" "$cf" >"$work/window"
chmod +x "$work/window"
binary=$work/window

vars="TAILSCALE_SOCKET=$work/no-daemon.sock CLOUDFLARE_API_TOKEN=e2e-token"
vars+=" UMAMI_BASE_URL=http://127.0.0.1:$(cat "$work/umami.port") UMAMI_API_TOKEN=e2e-token"
vars+=" UMAMI_WEBSITE_ID=*"
read_window "ways in" 60 "$vars" "$here/read_ways_in.py" ${screenshot:+"$screenshot"}
