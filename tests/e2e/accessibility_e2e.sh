#!/usr/bin/env bash
# The real binary as a screen reader meets it: in Xvfb, on a private session bus with
# at-spi2-core's accessibility bus, read and operated by an AT-SPI client (pyatspi).
#   accessibility_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/read_window.sh"
prepare_window
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
# An analytics server, so that the Umami screen has its figures and its chart.
python3 "$here/../support/fake_umami_server.py" "$work/umami.port" &
pids+=($!)
wait_for 50 test -s "$work/umami.port" || fail "the fake analytics server did not start"
umami="UMAMI_BASE_URL=http://127.0.0.1:$(cat "$work/umami.port") UMAMI_API_TOKEN=e2e-token UMAMI_WEBSITE_ID=site-1"

read_window accessibility 60 "$umami" "$here/read_accessibility.py"
