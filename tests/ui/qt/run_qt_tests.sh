#!/usr/bin/env bash
# Runs the Qt backend's tests in a real X session (Xvfb: shrinking a window there exposes
# nothing, as on a desktop) and on a private session bus, never the user's own, with
# accessibility turned on there as a screen reader does.
#   run_qt_tests.sh QT_TESTS_BINARY [gtest arguments]
set -euo pipefail
source "$(dirname "$0")/../../support/xvfb.sh"
start_xvfb
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
QT_QPA_PLATFORM=xcb dbus-run-session -- "$(dirname "$0")/../../support/a11y_session.sh" "$@"
