#!/usr/bin/env bash
# History with the real binary, on a private session bus with accessibility on: a fake
# tool that goes down for 15 s leaves a failed run between healthy ones in history.db, and
# the Tailscale screen reads, as a screen reader hears it, a strip with one incident and
# the incident as a list item; both survive kill -9 and a restart. A second launch while
# one runs ends at once with status 0 and leaves the first alone (one window, one writer).
#   history_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"

mkdir -p "$work/home" "$work/run" "$work/bin" "$work/state"
chmod 700 "$work/run"
cat >"$work/bin/tailscale" <<SH
#!/bin/sh
if [ -e "$work/down" ]; then
    echo "failed to connect to local tailscaled; it doesn't appear to be running" >&2
    exit 1
fi
cat "$fixture"
SH
chmod +x "$work/bin/tailscale"
db=$work/state/meshdeck/history.db

source "$here/../support/private_bus.sh"
start_private_bus "$work/dbus"
pids+=("$bus_pid")
# The accessibility bus on it, turned on as a screen reader does; it ends with the bus.
# Settings in memory: the private bus starts no dconf to keep "IsEnabled" in; its socket in
# this run's folder (by default every launcher binds ~/.cache/at-spi/bus, and a test beside
# this one took its bus away).
mkdir -p "$work/a11y" && chmod 700 "$work/a11y"
DBUS_SESSION_BUS_ADDRESS=$bus XDG_RUNTIME_DIR="$work/a11y" GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
a11y_on() {
    DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --dest=org.a11y.Bus \
        /org/a11y/bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status \
        string:IsEnabled variant:boolean:true >/dev/null 2>&1
}
wait_for 100 a11y_on || fail "accessibility did not turn on"

source "$here/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")

launch() {  # in a subshell of its own, which becomes the program (its pid is the program's)
    exec env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" \
        DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb PATH="$work/bin:/usr/bin:/bin" \
        DBUS_SESSION_BUS_ADDRESS="$bus" MESHDECK_NOTIFY=0 "$binary" 2>>"$work/stderr"
}
run_app() {
    launch &
    app=$!
    pids+=($app)
    timeout 10 xdotool search --sync --name '^Ops$' >/dev/null || fail "no window titled Ops"
}
# The Tailscale runs as "tone label polls" lines, oldest first.
runs() {
    python3 - "$db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True, timeout=5)
for tone, label, polls in db.execute(
        "SELECT tone, label, polls FROM runs WHERE service = 0 ORDER BY first_seen, id"):
    print(tone, label, polls)
PY
}
recovered() { runs 2>/dev/null | awk '{print $1}' | tr -d '\n' | grep -q '020*$'; }
# What a screen reader hears of the Tailscale screen's history.
# A reader that could not reach the accessibility bus at all (seen on a heavily loaded
# machine) tried nothing: it is started again, twice at most.
read_history() {
    local try
    for try in 1 2 3; do
        DBUS_SESSION_BUS_ADDRESS=$bus timeout 30 /usr/bin/python3 "$here/read_history.py" "$app" \
            2>"$work/reader.err" && return 0
        grep -q "Couldn't connect to accessibility bus" "$work/reader.err" || break
        sleep 1
    done
    fail "the Tailscale screen does not read as one incident: $(cat "$work/reader.err"); stderr: $(cat "$work/stderr")"
}

run_app
wait_for 100 test -s "$db" || fail "no history file at $db"
sleep 6
touch "$work/down"
sleep 15
rm "$work/down"
wait_for 150 recovered || fail "no failed run between healthy ones: $(runs 2>&1)"
grep -q '^2 × Error [2-9]' <(runs) || fail "the failed run holds fewer than two polls: $(runs)"
read_history

# A second launch asks the first to show itself and ends.
start=$SECONDS
(launch) || fail "the second launch ended with status $?"
[ $((SECONDS - start)) -le 6 ] || fail "the second launch took $((SECONDS - start)) s to end"
kill -0 "$app" || fail "the first launch is gone"
[ "$(xdotool search --name '^Ops$' | wc -l)" = 1 ] || fail "more than one window"
# The desktop (or any launcher) finds it on the bus by the application's id.
DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --dest=dev.quillon.meshdeck \
    /dev/quillon/meshdeck org.freedesktop.DBus.Introspectable.Introspect |
    grep -q 'interface name="org.freedesktop.Application"' ||
    fail "no org.freedesktop.Application under the application's id on the bus"

# Killed outright, then started again: what was written is there, and it goes on.
before=$(runs)
kill -9 "$app"
wait "$app" 2>/dev/null || true
run_app
sleep 7
after=$(runs)
# All but the last run are closed; the last may have been extended since.
closed=$(head -n -1 <<<"$before")
[ "$(head -n "$(wc -l <<<"$closed")" <<<"$after")" = "$closed" ] ||
    fail "the runs before the kill changed: before $before, after $after"
grep -q '^2 × Error' <<<"$after" || fail "the failed run is gone after the restart: $after"
read_history

# The export, while the window writes: the failed run among healthy ones, in the display
# zone's time, nothing written; a folder without history is said with status 1.
export_runs() {
    env -i HOME="$work/home" XDG_STATE_HOME="$work/state" PATH=/usr/bin:/bin "$binary" --history "$@"
}
touch "$work/before-export"
csv=$(export_runs --service tailscale) || fail "export: status $?"
[ "$(head -1 <<<"$csv" | tr -d '\r')" = "service,tone,label,reason,start,end,seconds" ] || fail "export header: $csv"
grep -q '^tailscale,failed,× Error,.*+08:00,.*+08:00,[0-9.]*' <<<"$csv" || fail "no failed run exported: $csv"
export_runs --since 7d --format json | python3 -c 'import json, sys; rows = json.load(sys.stdin); assert any(r["tone"] == "failed" for r in rows), rows' ||
    fail "the JSON export does not parse or lacks the failed run"
[ -z "$(find "$work/state" -newer "$work/before-export" ! -name 'history.db*')" ] || fail "the export wrote a file"
status=0
env -i HOME="$work/home" XDG_STATE_HOME="$work/nowhere" PATH=/usr/bin:/bin "$binary" --history 2>"$work/export.err" || status=$?
[ "$status" = 1 ] && grep -q '^meshdeck: no history kept yet' "$work/export.err" || fail "no history: status $status, $(cat "$work/export.err")"
kill -TERM "$app"
wait "$app" || fail "exit status $? after SIGTERM"
[ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
echo "history end-to-end: all checks passed"
