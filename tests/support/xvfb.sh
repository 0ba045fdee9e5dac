# Sourced by the test scripts: start_xvfb starts a virtual X display of the script's own
# (1024x768 unless given a size, as WIDTHxHEIGHT), exports DISPLAY and records the server's
# pid in xvfb_pid for the caller's clean-up.
start_xvfb() {
    # The server takes a free display number itself (its lock file made or refused at
    # once) and tells which once it accepts connections: scripts started together, as
    # ctest starts them, would otherwise pick the same free number and share one server.
    local told
    told=$(mktemp)
    # -noreset: between two clients the server would reset and refuse connections meanwhile.
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$told" >/dev/null 2>&1 &
    xvfb_pid=$!
    local n=
    for _ in $(seq 200); do
        n=$(tr -dc '0-9' <"$told")
        [ -n "$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$told"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$n"
}
