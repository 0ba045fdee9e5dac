#!/usr/bin/env bash
# What ships for monitoring systems validates: the alert rules (promtool check and its
# unit tests) and the systemd user unit (systemd-analyze verify, with ExecStart pointing
# at the built binary, in a user manager of its own runtime directory).
#   monitoring_test.sh SOURCE_DIR MESHDECK_HEADLESS
set -euo pipefail
src=$(realpath "$1")
binary=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rules="$src/packaging/prometheus"
promtool check rules "$rules/meshdeck.rules.yml" || fail "promtool check rules"
(cd "$rules" && promtool test rules meshdeck.rules.test.yml) || fail "promtool test rules"

unit=meshdeck-metrics.service
grep -qx 'ExecStart=/usr/bin/meshdeck-headless --serve-metrics 127.0.0.1:9464' \
    "$src/packaging/systemd/$unit" || fail "the unit does not start the exporter on loopback"
sed "s|/usr/bin/meshdeck-headless|$binary|" "$src/packaging/systemd/$unit" >"$work/$unit"
mkdir -m 700 "$work/run"
out=$(XDG_RUNTIME_DIR="$work/run" systemd-analyze verify --user "$work/$unit" 2>&1) ||
    fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify warned: $out"
echo "monitoring: all checks passed"
