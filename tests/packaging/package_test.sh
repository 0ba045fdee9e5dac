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
for f in usr/bin/meshdeck usr/bin/meshdeck-headless "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png" \
    "usr/share/icons/hicolor/256x256/apps/$id.png" usr/share/man/man1/meshdeck.1.gz \
    usr/share/man/man1/meshdeck-headless.1.gz; do
    [ -e "$work/root/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
grep -qx "StartupWMClass=$id" "$share/applications/$id.desktop" || fail "StartupWMClass"
grep -qx "Name=Meshdeck" "$share/applications/$id.desktop" || fail "Name"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null || fail "AppStream metadata"
for page in meshdeck meshdeck-headless; do  # installed as man finds them, and whole
    MANPATH="$share/man" man -w "$page" >/dev/null 2>&1 || fail "man does not find $page"
    warnings=$(man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the installed $page.1.gz: $warnings"
done

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null) || fail "cpack"
gui=$work/pkg/meshdeck_0.1.0_amd64.deb
headless=$work/pkg/meshdeck-headless_0.1.0_amd64.deb
[ -f "$gui" ] && [ -f "$headless" ] || fail "two packages expected: $(ls "$work/pkg")"
field() { dpkg-deb -f "$1" "$2"; }  # field DEB NAME

# The window's package: the window, the desktop's files; it needs the headless one.
[ "$(field "$gui" Package)" = meshdeck ] || fail "package name"
[ "$(field "$gui" Version)" = 0.1.0 ] || fail "version"
depends=$(field "$gui" Depends)
for dep in libqt6gui6 libqt6dbus6 libcurl3-gnutls libcurl4 qt6-wayland "meshdeck-headless (= 0.1.0)"; do
    echo "$depends" | grep -qF "$dep" || fail "meshdeck Depends lacks $dep: $depends"
done
contents=$(dpkg-deb -c "$gui")
for f in ./usr/bin/meshdeck "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" ./usr/share/man/man1/meshdeck.1.gz; do
    echo "$contents" | grep -q " $f\$" || fail "meshdeck lacks $f"
done

# The headless package: the check and the exporter, the unit and the rules, and no GUI or
# display library among what it needs.
[ "$(field "$headless" Package)" = meshdeck-headless ] || fail "headless package name"
depends=$(field "$headless" Depends)
for dep in libprometheus-cpp-pull1.0 libcurl3-gnutls; do
    echo "$depends" | grep -q "$dep" || fail "meshdeck-headless Depends lacks $dep: $depends"
done
if echo "$depends" | grep -qiE 'qt6|libx11|libxcb|wayland|libgl|fontconfig'; then
    fail "meshdeck-headless depends on a GUI library: $depends"
fi
contents=$(dpkg-deb -c "$headless")
for f in ./usr/bin/meshdeck-headless ./usr/lib/systemd/user/meshdeck-metrics.service \
    ./usr/share/meshdeck/prometheus/meshdeck.rules.yml ./usr/share/man/man1/meshdeck-headless.1.gz; do
    echo "$contents" | grep -q " $f\$" || fail "meshdeck-headless lacks $f"
done
echo "$contents" | grep -q " ./usr/bin/meshdeck\$" && fail "meshdeck-headless holds the window"
echo "packaging: all checks passed ($(basename "$gui"), $(basename "$headless"))"
