#!/usr/bin/env bash
# Typing through a real input method: the real binary in Xvfb with ibus-daemon on a private
# session bus, first with the pinyin engine, then with the plain keyboard engine (dead keys
# and compose). The first keys after a shortcut moved the focus into a field go through the
# input method ("beijing" + Space is 北京, after Ctrl+F and after "/"), also when the focus
# moves to another screen's field; a click inside a field while composing commits the
# composition before the caret moves; a dead key composes after Ctrl+F; a character outside
# the Basic Multilingual Plane is typed like any other. Each field is read back through
# Ctrl+A, Ctrl+C and the clipboard.
#   input_method_e2e.sh MESHDECK STATUS_FIXTURE
set -euo pipefail
binary=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"
source "$here/../support/xvfb.sh"
source "$here/../support/private_bus.sh"
source "$here/../support/ibus.sh"

start_xvfb
pids+=("$xvfb_pid")
start_private_bus "$work/dbus"
pids+=("$bus_pid")
start_ibus libpinyin

mkdir -p "$work/home" "$work/state" "$work/run" "$work/bin"
chmod 700 "$work/run"
printf '#!/bin/sh\ncat "%s"\n' "$fixture" >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
env -i HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
    DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb QT_IM_MODULE=ibus IBUS_ADDRESS_FILE="$ibus_address_file" \
    DBUS_SESSION_BUS_ADDRESS="$bus" MESHDECK_NOTIFY=0 PATH="$work/bin:/usr/bin:/bin" \
    "$binary" 2>"$work/stderr" &
app=$!
pids+=($app)
win=$(timeout 10 xdotool search --sync --name '^Ops$' | head -1) || fail "no window titled Ops"
xdotool windowfocus --sync "$win"
sleep 1  # the first poll

press() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
typed() { xdotool type --delay 80 "$1"; sleep 0.3; }
# The focused field's text: selected and copied (an empty field copies nothing, so the
# clipboard is emptied first).
field() {
    printf '' | xclip -selection clipboard
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    timeout 5 xclip -o -selection clipboard 2>/dev/null || true
}
expect() {  # expect WHAT TEXT
    local got
    got=$(field)
    [ "$got" = "$2" ] || fail "$1: the field holds '$got', not '$2'"
}

# --- pinyin ---
press ctrl+1
press ctrl+f
typed beijing
press space
expect "Ctrl+F, then pinyin" 北京

press Escape  # clears the filter
press Down    # the focus to the first row, out of the field
press slash
typed shanghai
press space
expect '"/", then pinyin' 上海

press Escape
typed zhong
# A click at the field's start while "zhong" is composed: the composition is committed
# where it stood, then the caret moves; what is typed next goes before it.
xdotool mousemove --window "$win" 251 253 click 1
sleep 0.5
typed guo
press space
expect "a click while composing" 国中

# From the focused filter to another screen's form: its first field takes the keys.
press ctrl+3
press ctrl+comma
typed mima
press space
expect "Ctrl+3, Ctrl+, from the filter, then pinyin" 密码
press Escape  # closes the form

# --- the plain keyboard engine: dead keys, and characters beyond the BMP ---
ibus_engine xkb:us::eng
press ctrl+1
press Escape
press ctrl+2
press ctrl+1
press ctrl+f
xdotool key dead_acute e
sleep 0.3
typed 'a🚀b'
expect "a dead key after Ctrl+F, then a character beyond the BMP" 'éa🚀b'

press ctrl+q
for _ in $(seq 40); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "still running 2 s after Ctrl+Q"
[ ! -s "$work/stderr" ] || fail "stderr: $(cat "$work/stderr")"
echo "input method end-to-end: all checks passed"
