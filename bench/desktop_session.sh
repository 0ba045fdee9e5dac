# Sourced by the bench scripts: an X server (Xvfb) and a private session bus of their own,
# as on a desktop.   start_desktop_session WORK_DIR   sets DISPLAY, xvfb_pid and bus.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/private_bus.sh"

start_desktop_session() {
    start_xvfb
    start_private_bus "$1/dbus"
}
