# Sourced by the end-to-end scripts: a work folder of the script's own ($work), the
# processes to end with it ($pids, appended to by the script), and the helpers every
# script uses. Everything goes when the script ends, however it ends.
work=$(mktemp -d)
pids=()
e2e_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
}
trap e2e_cleanup EXIT
# The window reads the fake tool, never a daemon this machine may run.
export TAILSCALE_SOCKET="$work/no-daemon.sock"
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for TENTHS COMMAND...: until the command succeeds
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}
