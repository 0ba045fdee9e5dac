# Sourced by the test scripts: start_xvfb starts a virtual X display of the script's own,
# exports DISPLAY and records the server's pid in xvfb_pid for the caller's clean-up.
start_xvfb() {
    local n display=
    for n in $(seq 90 140); do
        # A lock whose server is gone (killed without its clean-up) is stale: Xvfb takes
        # such a display over itself.
        local owner
        owner=$({ tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null) || owner=
        if [ -e "/tmp/.X$n-lock" ] && [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null; then continue; fi
        [ -e "/tmp/.X$n-lock" ] || [ ! -e "/tmp/.X11-unix/X$n" ] || continue
        display=":$n"
        break
    done
    [ -n "$display" ] || { echo "no free X display number" >&2; return 1; }
    # -noreset: between two clients the server would reset and refuse connections meanwhile.
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "Xvfb did not start on $display" >&2
    return 1
}
