# Sourced by the scripts that type through a real input method: start_ibus starts
# ibus-daemon on the private bus in $bus (its files under $work/ibus-home) and chooses the
# engine given (libpinyin: pinyin into Chinese characters); the program under test is
# then given QT_IM_MODULE=ibus and IBUS_ADDRESS_FILE="$ibus_address_file", where Qt finds
# the daemon. Its processes end with the bus.
#   start_ibus ENGINE
#   ibus_engine ENGINE   switches the engine
start_ibus() {
    mkdir -p "$work/ibus-home"
    ibus_env=(env HOME="$work/ibus-home" XDG_CONFIG_HOME="$work/ibus-home/.config"
        XDG_CACHE_HOME="$work/ibus-home/.cache" DBUS_SESSION_BUS_ADDRESS="$bus"
        GSETTINGS_BACKEND=memory DISPLAY="$DISPLAY")
    "${ibus_env[@]}" ibus-daemon --panel=disable --emoji-extension=disable --replace \
        >"$work/ibus.log" 2>&1 &
    pids+=($!)
    ibus_address=
    for _ in $(seq 200); do
        ibus_address=$("${ibus_env[@]}" ibus address 2>/dev/null) || ibus_address=
        case $ibus_address in unix:*) break ;; *) ibus_address= ;; esac
        sleep 0.05
    done
    [ -n "$ibus_address" ] || { echo "ibus-daemon did not start: $(cat "$work/ibus.log")" >&2; return 1; }
    ibus_address_file=$(ls "$work"/ibus-home/.config/ibus/bus/* | head -1)
    ibus_engine "$1"
}
ibus_engine() {
    # Setting the global engine answers before the engine's process is up: wait for it.
    "${ibus_env[@]}" timeout 10 ibus engine "$1" >/dev/null 2>&1 || true
    for _ in $(seq 100); do
        [ "$("${ibus_env[@]}" ibus engine 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    echo "ibus did not take the engine $1" >&2
    return 1
}
