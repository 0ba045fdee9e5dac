#!/usr/bin/env bash
# Acting on the tailnet through the real window, on X11, against a stand-in `tailscale`
# that keeps its state between calls: the exit node chosen from its menu (narrowed by
# typing into its filter), a peer pinged with Ctrl+P, then Disconnect; read back as a
# screen reader reads it (AT-SPI on a private session bus), the tool's calls from its log.
#   actions_e2e.sh MESHDECK
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/read_window.sh"
prepare_window
printf '#!/bin/sh\nexec python3 "%s" "$@"\n' "$here/../support/fake_tailscale.py" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
# Sixteen location-bearing exit nodes beside the tailnet's own: the menu opens with a filter.
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
peers = [{"id": "n1", "name": "build-box", "ip": "100.88.14.2", "relay": "fra", "latency": "87ms"},
         {"id": "n2", "name": "nas", "ip": "100.70.1.9", "online": False},
         {"id": "n3", "name": "exit-sg", "ip": "100.64.0.9", "exit_option": True}]
places = [("Sweden", "Gothenburg", "se-got"), ("Sweden", "Malmö", "se-mma"),
          ("Germany", "Frankfurt", "de-fra"), ("Japan", "Tokyo", "jp-tyo")]
for i in range(16):
    country, city, code = places[i % 4]
    peers.append({"id": "m%d" % i, "name": "%s-wg-%03d" % (code, i), "ip": "100.90.0.%d" % (i + 1),
                  "exit_option": True, "country": country, "city": city, "online": i != 5})
json.dump({"backend": "Running", "account": "a1b2", "exit": "", "lan": False, "operator": True,
           "suggest": "", "log": work + "/calls.log",
           "accounts": [{"id": "a1b2", "tailnet": "example.org", "login": "ops@example.org"}],
           "peers": peers}, open(work + "/state.json", "w"))
PY

read_window actions 90 "FAKE_TAILSCALE_STATE=$work/state.json" "$here/read_actions.py" "$work/calls.log"
