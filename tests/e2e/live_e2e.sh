#!/usr/bin/env bash
# The real window against a stand-in daemon on a unix socket, read as a screen reader
# hears it: the Tailscale screen says it reads the daemon's socket and "live", and a patch
# the bus sends reaches the peer's row.
#   live_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/read_window.sh"
prepare_window
python3 "$here/../support/fake_tailscaled.py" "$work/tailscaled.sock" "$fixture" \
    "$work/patch" build-box &
pids+=($!)
wait_for 50 test -S "$work/tailscaled.sock" || fail "the stand-in daemon did not start"
read_window live 60 "TAILSCALE_SOCKET=$work/tailscaled.sock" "$here/read_live.py" "$work/patch"
echo "live: ok"
