#!/usr/bin/env bash
# The installed files validate, and the Debian package holds them with the right
# dependencies.   package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=dev.quillon.meshdeck

cmake --install "$build" --prefix "$work/root/usr" >/dev/null
share="$work/root/usr/share"
for f in usr/bin/meshdeck "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png" \
    "usr/share/icons/hicolor/256x256/apps/$id.png"; do
    [ -e "$work/root/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
grep -qx "StartupWMClass=$id" "$share/applications/$id.desktop" || fail "StartupWMClass"
grep -qx "Name=Meshdeck" "$share/applications/$id.desktop" || fail "Name"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null || fail "AppStream metadata"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$work"/pkg/*.deb)
info=$(dpkg-deb -I "$deb")
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
for dep in libqt6gui6 libqt6dbus6 libcurl3-gnutls libcurl4 qt6-wayland libprometheus-cpp-pull1.0; do
    echo "$depends" | grep -q "$dep" || fail "Depends lacks $dep: $depends"
done
echo "$info" | grep -q ' Package: meshdeck' || fail "package name"
echo "$info" | grep -q ' Version: 0.1.0' || fail "version"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/meshdeck "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" ./usr/lib/systemd/user/meshdeck-metrics.service \
    ./usr/share/meshdeck/prometheus/meshdeck.rules.yml; do
    echo "$contents" | grep -q " $f\$" || fail "package lacks $f"
done
echo "packaging: all checks passed ($(basename "$deb"))"
