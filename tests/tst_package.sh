#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks that it carries
# the installed tree and depends on the Qt 6 runtime it links.
#
#     tst_package.sh <cpack> <build folder> <program id> <version>
set -euo pipefail
cpack=$1 build=$2 id=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log" >&2
    exit 1
}
debs=("$tmp"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = kelvorne-tracker ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
case $(dpkg-deb -f "$deb" Version) in
    "$version"-*) ;;
    *) fail "package version is $(dpkg-deb -f "$deb" Version), not $version" ;;
esac

# Depends is a comma-separated list of "name (version)" entries.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6; do
    grep -Fqx "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kelvorne-tracker ./usr/bin/kelvorne-tracker-launcher; do
    grep -Eq "^-rwxr-xr-x .* $f$" <<<"$contents" || fail "$f is not in the package as a program"
done
for f in ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg; do
    grep -q " $f$" <<<"$contents" || fail "$f is not in the package"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
