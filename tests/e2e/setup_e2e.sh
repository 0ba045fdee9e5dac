#!/usr/bin/env bash
# Setting Cloudflare up from the window with the real binary: on a private session bus
# with a real gnome-keyring-daemon (its keyring in a temporary home), a fake tray host and
# ibus with the pinyin engine, from the focused peer filter Ctrl+2, Ctrl+, and typing a
# token (every key of it reaches the token field, none the pinyin engine), then Save: the
# token is in the keyring under the
# program's service and key, no file holds it, the settings file only says where it is,
# and the card is no longer "not configured", also after a restart, nor for `meshdeck
# --check`, which reads the keyring without prompting and says so once it is locked. No
# request needs to succeed: a token found is enough to leave "未配置" (a request to the
# real API with it fails, at once or after the 20 s limit where the network is closed).
#   setup_e2e.sh MESHDECK FAKE_SNI_WATCHER
set -euo pipefail
binary=$1
fake_sni_watcher=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/e2e.sh"

mkdir -p "$work/home" "$work/run" "$work/bin"
chmod 700 "$work/run"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/tailscale"
chmod +x "$work/bin/tailscale"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset CLOUDFLARE_API_TOKEN CF_API_TOKEN XDG_CONFIG_HOME XDG_STATE_HOME

source "$here/../support/private_bus.sh"
start_private_bus "$work/dbus"
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS=$bus
eval "$(printf 'e2e-password' | gnome-keyring-daemon --unlock --components=secrets)"
# The daemon ends with the bus it serves.
"$fake_sni_watcher" "$work/tray.log" &
pids+=($!)

source "$here/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")
source "$here/../support/ibus.sh"
start_ibus libpinyin

run_app() {
    env -i HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        QT_IM_MODULE=ibus IBUS_ADDRESS_FILE="$ibus_address_file" \
        PATH="$work/bin:/usr/bin:/bin" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        MESHDECK_NOTIFY=0 "$binary" 2>>"$work/stderr" &
    app=$!
    pids+=($app)
    win=$(timeout 10 xdotool search --sync --name '^Ops$' | head -1) || fail "no window titled Ops"
    xdotool windowfocus --sync "$win"
}
press() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
cloudflare_line() { tail -1 "$work/tray.log" 2>/dev/null | tr '\\' '\n' | grep -o 'Cloudflare: [^—]*' | head -1; }
not_configured() { cloudflare_line | grep -q '未配置'; }
configured() { [ -n "$(cloudflare_line)" ] && ! not_configured; }

token=e2e-3k9WQZtq7LxY2mVb
run_app
wait_for 100 not_configured || fail "the card is not 'not configured' at first: $(tail -1 "$work/tray.log")"
press ctrl+1
press ctrl+f
xdotool type --delay 80 beijing  # the input method now composes for the filter
press space
press ctrl+2
press ctrl+comma
xdotool type --delay 30 "$token"
press Tab Tab Tab Return  # Show, Check, Save
wait_for 100 sh -c "secret-tool lookup service dev.quillon.meshdeck key CLOUDFLARE_API_TOKEN | grep -qx '$token'" ||
    fail "the keyring does not hold the token; stderr: $(cat "$work/stderr")"
grep -rqF "$token" "$HOME" && fail "a file holds the token: $(grep -rlF "$token" "$HOME")"
grep -qx 'cloudflare.token=keyring' "$HOME/.config/meshdeck/settings.ini" ||
    fail "settings: $(cat "$HOME/.config/meshdeck/settings.ini" 2>&1)"
wait_for 400 configured || fail "the card still says: $(cloudflare_line)"
press ctrl+q
wait "$app" || fail "exit status $? after Ctrl+Q"

# After a restart the token comes from the keyring again.
: >"$work/tray.log"
run_app
wait_for 400 configured || fail "after a restart the card says: $(cloudflare_line)"
press ctrl+q
wait "$app" || true
# The headless check reads what the window saved; with the keyring locked, it says so.
check() {
    env -i HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$work/bin:/usr/bin:/bin" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$binary" --check --timeout 3 cloudflare \
        2>&1 || true
}
out=$(check)
case "$out" in *未配置*) fail "the check did not find the saved token: $out" ;; esac
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
out=$(check)
echo "$out" | grep -q '^MESHDECK WARNING - Cloudflare ! 未配置' || fail "locked keyring, check: $out"
echo "$out" | grep -q '^Cloudflare: .* · keyring locked$' || fail "the check does not say why: $out"

echo "set-up end-to-end: all checks passed"
