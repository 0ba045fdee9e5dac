# Sourced by the scripts that need a session bus: a bus of the script's own on which
# nothing is started by activation but from the folders given. The machine's own service
# files stay out of it: a desktop portal found there would start on the test's bus and
# make folders in its runtime folder, a keyring would answer in place of the test's own.
#   private_bus_config FILE [SERVICE_DIR...]   writes such a bus configuration to FILE
#   start_private_bus DIR [SERVICE_DIR...]     starts a bus listening in DIR; sets bus (its
#                                              address) and bus_pid for the caller's clean-up
private_bus_config() {
    local file=$1 dir
    shift
    {
        echo '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
        echo ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
        echo '<busconfig>'
        echo '  <type>session</type>'
        echo "  <listen>unix:dir=$(dirname "$file")</listen>"
        for dir in "$@"; do echo "  <servicedir>$dir</servicedir>"; done
        echo '  <policy context="default">'
        echo '    <allow send_destination="*" eavesdrop="true"/>'
        echo '    <allow eavesdrop="true"/>'
        echo '    <allow own="*"/>'
        echo '  </policy>'
        echo '</busconfig>'
    } >"$file"
}

start_private_bus() {
    local dir=$1
    shift
    mkdir -p "$dir"
    private_bus_config "$dir/bus.conf" "$@"
    rm -f "$dir/bus.address"
    dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=3 3>"$dir/bus.address" \
        2>/dev/null &
    bus_pid=$!
    for _ in $(seq 200); do [ -s "$dir/bus.address" ] && break; sleep 0.02; done
    bus=$(head -1 "$dir/bus.address")
    [ -n "$bus" ] || { echo "the private session bus did not start" >&2; return 1; }
}
