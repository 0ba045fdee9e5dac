#!/usr/bin/env bash
# Several Umami websites through the real window, on X11, against a stand-in analytics
# server with three of them ("*": every website the account can see): the list, most views
# today first, as a screen reader reads it (AT-SPI on a private session bus); a website
# opened with the keyboard (its referrers and countries by name); Escape back to the list.
#   umami_sites_e2e.sh MESHDECK
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/read_window.sh"
prepare_window
printf '#!/bin/sh\nexit 1\n' >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
python3 "$here/../support/fake_umami_server.py" "$work/umami.port" &
pids+=($!)
wait_for 50 test -s "$work/umami.port" || fail "the fake analytics server did not start"
umami="UMAMI_BASE_URL=http://127.0.0.1:$(cat "$work/umami.port") UMAMI_API_TOKEN=e2e-token UMAMI_WEBSITE_ID=*"

read_window "several websites" 60 "$umami" "$here/read_sites.py"
