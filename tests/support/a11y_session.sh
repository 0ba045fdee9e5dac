#!/usr/bin/env bash
# Runs a command in an accessibility-enabled session on the current (private) session bus:
# starts at-spi2-core's bus launcher, waits for it, and turns accessibility on as a screen
# reader does (org.a11y.Status IsEnabled), so that Qt's AT-SPI bridge turns active.
#   a11y_session.sh COMMAND [ARGS...]   (inside dbus-run-session)
set -euo pipefail
# Its settings in memory: the private bus starts no dconf to keep "IsEnabled" in, and a
# setting that cannot be kept is turned back. Its socket in a folder of its own: without
# one every launcher binds ~/.cache/at-spi/bus, and of two sessions at once the second
# takes the first's bus away.
a11y_dir=$(mktemp -d)
XDG_RUNTIME_DIR=$a11y_dir GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true; rm -rf "$a11y_dir"' EXIT
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null 2>&1 && break
    sleep 0.05
done
"$@"
