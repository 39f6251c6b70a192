#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and checks its files, that it depends on the Qt 6
# it links and the window's font and recommends Qt's Wayland plugin, and that
# lintian finds nothing in it.
#
#     tst_package.sh <cpack> <build folder> <program id> <version>
set -euo pipefail
cpack=$1 build=$2 id=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
. "$(dirname "$0")/appstream.sh"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log" >&2
    exit 1
}
debs=("$tmp"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = kelvorne-tracker ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
# A native package: the project is its own Debian source.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version), not $version"

tree=$tmp/tree
dpkg-deb -x "$deb" "$tree"

# The packages that hold the Qt libraries the program links, by the names
# this release gives them (libqt6core6 on Debian 12, libqt6core6t64 on 13).
qt_packages=$(ldd "$tree/usr/bin/kelvorne-tracker" |
    awk '$1 ~ /^libQt6(Core|Gui|Widgets)\.so/ { print $3 }' |
    while read -r lib; do dpkg-query -S "$(readlink -f "$lib")" | cut -d: -f1; done) || true
[ "$(wc -w <<<"$qt_packages")" -eq 3 ] ||
    fail "the program's Qt Core, Gui and Widgets come from packages '$qt_packages'"

# Depends is a comma-separated list of "name (version)" entries.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for lib in $qt_packages libc6 libstdc++6 fonts-liberation2; do
    grep -Fqx "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done

# The Wayland platform plugin comes with the package unless the user says no.
recommends=$(dpkg-deb -f "$deb" Recommends)
tr ',' '\n' <<<"$recommends" | awk '{ print $1 }' | grep -Fqx qt6-wayland ||
    fail "Recommends lacks qt6-wayland: $recommends"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kelvorne-tracker ./usr/bin/kelvorne-tracker-launcher; do
    grep -Eq "^-rwxr-xr-x .* $f$" <<<"$contents" || fail "$f is not in the package as a program"
done
for f in ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/doc/kelvorne-tracker/copyright ./usr/share/doc/kelvorne-tracker/changelog.gz \
    ./usr/share/man/man1/kelvorne-tracker.1.gz ./usr/share/man/man1/kelvorne-tracker-launcher.1.gz; do
    grep -q " $f$" <<<"$contents" || fail "$f is not in the package"
done

# The metainfo as lintian checks it, in the installed tree.
complaints=$(appstream_complaints validate-tree "$tree")
[ -z "$complaints" ] || fail "appstreamcli rejects the package's metainfo: $complaints"

# Every tag lintian knows, pedantic ones included; an error or a warning fails.
# lintian prints nothing for a clean package. Where it runs that same
# validate-tree itself (not lintian 2.116, Debian 12's), it fails the one
# warning accepted there, so that check is left to the one above.
suppressed=()
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
    suppressed=(--suppress-tags appstream-metadata-validation-failed)
status=0
lintian --allow-root --tag-display-limit 0 --fail-on error,warning -EIL +pedantic "${suppressed[@]}" \
    "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
sed 's/^/    lintian: /' "$tmp/lintian.log"
[ "$status" -eq 0 ] || fail "lintian exits with $status: it reports errors or warnings, or did not run"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
