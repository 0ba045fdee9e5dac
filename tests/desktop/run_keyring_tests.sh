#!/usr/bin/env bash
# Runs the keyring tests twice, never on the user's own bus: on a private session bus with
# a real gnome-keyring-daemon (its login keyring unlocked with a test password, its files
# in a temporary home), and on a private bus that offers no Secret Service (no service
# activation at all).
#   run_keyring_tests.sh KEYRING_TESTS_BINARY
set -euo pipefail
tests=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"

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
    dbus-run-session -- bash "$work/with-daemon.sh" "$tests"

# A bus of our own with no service directories: nothing can be started on it.
cat >"$work/bare.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin \
    dbus-run-session --config-file="$work/bare.conf" -- env MESHDECK_KEYRING_TEST=none "$tests"
