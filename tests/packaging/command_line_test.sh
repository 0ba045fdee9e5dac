#!/usr/bin/env bash
# Both programs' command lines, with no display and no session bus: --help on standard
# output with every mode and option, --version, an unknown option refused with the usage
# on standard error (no window tried), the headless modes' words; and the manual pages,
# which man reads without a warning and which tell every option --help tells.
#   command_line_test.sh SOURCE_DIR MESHDECK MESHDECK_HEADLESS VERSION
set -euo pipefail
src=$(realpath "$1")
window=$(realpath "$2")
headless=$(realpath "$3")
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/home" "$work/bin"
# As a terminal with no desktop would run them: a window that opened would fail here with
# "could not connect to display".
bare() { env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" timeout 20 "$@"; }
run() {  # run NAME PROGRAM ARGS...: status in $status, output in $work/NAME.out and .err
    local name=$1
    shift
    status=0
    bare "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

modes_and_options=(--check --serve-metrics --calendar --history --timeout --since --service
    --format -h --help --version)
for program in "$window" "$headless"; do
    name=$(basename "$program")
    for help in --help -h; do
        run help "$program" "$help"
        [ "$status" = 0 ] || fail "$name $help: status $status: $(cat "$work/help.err")"
        [ -s "$work/help.out" ] && [ ! -s "$work/help.err" ] ||
            fail "$name $help: not on standard output alone: $(cat "$work/help.err")"
        for o in "${modes_and_options[@]}"; do
            grep -qe "$o\b" "$work/help.out" || fail "$name $help does not tell $o"
        done
    done
    grep -q "^usage: $name " "$work/help.out" || fail "$name --help: no usage line"
    run version "$program" --version
    [ "$status" = 0 ] && [ "$(cat "$work/version.out")" = "$name $version" ] ||
        fail "$name --version: status $status: $(cat "$work/version.out" "$work/version.err")"

    # A mode's own help, after it.
    run mode "$program" --history --help
    [ "$status" = 0 ] && grep -q '^usage: meshdeck --history ' "$work/mode.out" &&
        grep -q -- '--format FORMAT' "$work/mode.out" || fail "$name --history --help: status $status"

    for bad in --bogus -x bogus --HELP; do
        run bad "$program" "$bad"
        [ "$status" = 2 ] || fail "$name $bad: status $status, not 2: $(cat "$work/bad.err")"
        [ ! -s "$work/bad.out" ] || fail "$name $bad wrote on standard output"
        grep -q "^$name: unknown .* \"$bad\"\$" "$work/bad.err" || fail "$name $bad: $(cat "$work/bad.err")"
        grep -q "^usage: $name " "$work/bad.err" || fail "$name $bad: no usage: $(cat "$work/bad.err")"
        ! grep -qi 'display' "$work/bad.err" || fail "$name $bad tried a window: $(cat "$work/bad.err")"
    done
    # A mode's bad arguments: the usage, and a monitoring plugin's UNKNOWN for the check.
    run bad "$program" --check --bogus
    [ "$status" = 3 ] && grep -q '^usage: meshdeck --check' "$work/bad.err" ||
        fail "$name --check --bogus: status $status: $(cat "$work/bad.err")"
    run bad "$program" --calendar --bogus
    [ "$status" = 2 ] || fail "$name --calendar --bogus: status $status"
done
run bare "$headless"
[ "$status" = 2 ] && grep -q '^usage: meshdeck-headless ' "$work/bare.err" ||
    fail "meshdeck-headless with no mode: status $status: $(cat "$work/bare.err")"

# No tool to run: the check's line says so in its own words, never "reopen this app".
run check "$headless" --check tailscale
[ "$status" = 2 ] && grep -q '^Tailscale: Tailscale CLI not found on PATH' "$work/check.out" ||
    fail "check without tailscale: status $status: $(cat "$work/check.out")"
! grep -qi 'reopen' "$work/check.out" "$work/check.err" || fail "the check says: $(cat "$work/check.out")"

# The manual pages: no warning from man, and each tells every option its program's --help
# tells (and --help every option the page tells).
options_of() { grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' "$1" | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
for program in "$window" "$headless"; do
    name=$(basename "$program")
    page="$src/packaging/$name.1"
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) || fail "man $page: status $?"
    [ -z "$warnings" ] || fail "man warns about $name.1: $warnings"
    MANWIDTH=200 man -l "$page" 2>/dev/null >"$work/$name.page"
    grep -q "^SYNOPSIS" "$work/$name.page" || fail "$name.1 did not render"
    bare "$program" --help >"$work/$name.help"
    # The page's examples and files name other programs' options (systemctl --user).
    sed -n '/^OPTIONS/,/^EXIT STATUS/p;/^SYNOPSIS/,/^DESCRIPTION/p;/^MODES/,/^OPTIONS/p' \
        "$work/$name.page" >"$work/$name.told"
    diff <(options_of "$work/$name.help") <(options_of "$work/$name.told") >"$work/drift" ||
        fail "$name.1 and $name --help tell different options (< help, > page): $(cat "$work/drift")"
done
echo "command line: all checks passed"
