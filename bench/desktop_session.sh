# Sourced by the bench scripts: an X server (Xvfb) and a private session bus of their own,
# as on a desktop.   start_desktop_session WORK_DIR   sets DISPLAY, xvfb_pid and bus.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

start_desktop_session() {
    start_xvfb
    dbus-daemon --session --nofork --print-address=3 3>"$1/bus" &
    for _ in $(seq 100); do [ -s "$1/bus" ] && break; sleep 0.02; done
    bus=$(head -1 "$1/bus")
}
