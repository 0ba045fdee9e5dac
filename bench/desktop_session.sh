# Sourced by the bench scripts: an X server (Xvfb) and a private session bus of their own,
# as on a desktop.   start_desktop_session WORK_DIR   sets DISPLAY, xvfb_pid and bus.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/private_bus.sh"

start_desktop_session() {
    start_xvfb
    start_private_bus "$1/dbus"
}

# A large estate in WORK_DIR: a fake `tailscale` in WORK_DIR/big printing PEERS generated
# peers (four documents in turn, a fifth of the peers changing from one to the next), a
# local fake Cloudflare API with ZONES zones (its address in cf), and the runtime folder
# WORK_DIR/run.   start_estate WORK_DIR PEERS ZONES
start_estate() {
    local here
    here=$(dirname "${BASH_SOURCE[0]}")
    mkdir -p "$1/big" "$1/run"
    chmod 700 "$1/run"
    for round in 0 1 2 3; do python3 "$here/big_status.py" "$1/big.$round.json" "$2" "$round"; done
    ln -s big.0.json "$1/big.json"
    echo 0 >"$1/big/round"
    # The status document for a status; the small answers a real daemon gives for the lists
    # the Tailscale screen reads when it opens.
    cat >"$1/big/tailscale" <<SH
#!/bin/sh
case "\$1 \$2" in
"status --json")
    round=\$(cat "$1/big/round")
    echo \$(((round + 1) % 4)) >"$1/big/round"
    exec cat "$1/big.\$round.json" ;;
"switch --list") printf 'ID    Tailnet      Account\\na1b2  example.org  ops@example.org*\\n' ;;
"exit-node suggest") echo "No exit node suggestion is available." ;;
"debug prefs") echo '{"ExitNodeID":"","ExitNodeAllowLANAccess":false,"WantRunning":true}' ;;
*) exit 1 ;;
esac
SH
    chmod +x "$1/big/tailscale"
    python3 "$here/fake_cloudflare_server.py" "$1/cfport" "$3" &
    for _ in $(seq 100); do [ -s "$1/cfport" ] && break; sleep 0.05; done
    cf="http://127.0.0.1:$(cat "$1/cfport")"
}
