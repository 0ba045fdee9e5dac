#!/usr/bin/env bash
# Runs the keyring tests twice, never on the user's own bus: on a private session bus with
# a real gnome-keyring-daemon (its login keyring unlocked with a test password, its files
# in a temporary home), on a private bus that offers no Secret Service (no service
# activation at all), and with no session bus (nor a display to start one for).
#   run_keyring_tests.sh KEYRING_TESTS_BINARY
set -euo pipefail
tests=$1
source "$(dirname "$0")/../support/private_bus.sh"
work=$(mktemp -d)
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
private_bus_config "$work/run/bus.conf"

cat >"$work/with-daemon.sh" <<'SH'
set -euo pipefail
eval "$(printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets)"
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q true && break
    sleep 0.05
done
MESHDECK_KEYRING_TEST=daemon "$1"
SH
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin \
    dbus-run-session --config-file="$work/run/bus.conf" -- bash "$work/with-daemon.sh" "$tests"

# The same bus with no keyring started: no Secret Service at all.
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin \
    dbus-run-session --config-file="$work/run/bus.conf" -- env MESHDECK_KEYRING_TEST=none "$tests"

# No session bus at all: none at the runtime folder's usual address, none to start.
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin \
    MESHDECK_KEYRING_TEST=none "$tests"
