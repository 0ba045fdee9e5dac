#!/usr/bin/env bash
# Runs the Qt backend's tests in a real X session (Xvfb: shrinking a window there exposes
# nothing, as on a desktop) and on a private session bus, never the user's own, with
# accessibility turned on there as a screen reader does.
#   run_qt_tests.sh QT_TESTS_BINARY [gtest arguments]
set -euo pipefail
source "$(dirname "$0")/../../support/xvfb.sh"
source "$(dirname "$0")/../../support/private_bus.sh"
start_xvfb
work=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work" 2>/dev/null || true' EXIT
private_bus_config "$work/bus.conf"
QT_QPA_PLATFORM=xcb dbus-run-session --config-file="$work/bus.conf" -- "$(dirname "$0")/../../support/a11y_session.sh" "$@"
