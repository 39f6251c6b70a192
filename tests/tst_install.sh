#!/usr/bin/env bash
# Installs the program into a scratch prefix and checks what a desktop needs
# from it: the program and its menu launcher, the desktop entry, the icons and
# the metainfo, each file valid and pointing at the others, and that the
# launcher starts the program in its own folder inside the user's data folder.
#
#     tst_install.sh <cmake> <build folder> <program id> <version>
set -euo pipefail
cmake=$1 build=$2 id=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

program=$prefix/bin/kelvorne-tracker
launcher=$prefix/bin/kelvorne-tracker-launcher
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml

# --- the installed tree ---------------------------------------------------
for f in "$program" "$launcher"; do
    [ -f "$f" ] && [ -x "$f" ] || fail "${f#"$prefix"/} is not installed as a program"
done
for f in "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; do
    [ -f "$f" ] || fail "${f#"$prefix"/} is not installed"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "no ${size}x$size icon"
    elif [ "$(png_size "$icon")" != "${size}x$size" ]; then
        fail "the ${size}x$size icon is $(png_size "$icon")"
    fi
done

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

# The entry must start an installed program and name an installed icon, and
# the metainfo must name the entry and this version.
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_name=$(entry Exec | cut -d' ' -f1)
[ "$exec_name" = kelvorne-tracker-launcher ] || fail "the desktop entry starts '$exec_name', not the launcher"
[ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', which is not installed"
[ "$(entry Icon)" = "$id" ] || fail "the desktop entry's icon is '$(entry Icon)', not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# --- the launcher ---------------------------------------------------------
# Starts the launcher as a menu would, from the home folder, waits until it
# has become the program, and prints the program's working folder.
# Arguments: the command to start, then env(1) settings.
started_in() {
    local command=$1
    shift
    (cd "$HOME_DIR" && exec env -u XDG_DATA_HOME HOME="$HOME_DIR" PATH="$prefix/bin:$PATH" \
        QT_QPA_PLATFORM=offscreen "$@" "$command" >"$tmp/out" 2>&1) &
    local pid=$! real_program cwd=""
    real_program=$(readlink -f "$program")
    for _ in $(seq 200); do
        if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$real_program" ]; then
            sleep 0.2
            cwd=$(readlink "/proc/$pid/cwd")
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    else
        wait "$pid" 2>/dev/null || true
        cwd=""
    fi
    echo "$cwd"
}

HOME_DIR=$tmp/home
mkdir -p "$HOME_DIR"
mkdir -p "$tmp/links"
ln -s "$launcher" "$tmp/links/tracker"
touch "$tmp/not-a-folder"

# name | command | env settings | expected working folder
while IFS='|' read -r name command settings expected; do
    [ -n "$name" ] || continue
    rm -rf "$HOME_DIR/.local" "$tmp/data"
    # shellcheck disable=SC2086 # the settings are separate words
    got=$(started_in "$command" $settings)
    if [ "$got" != "$expected" ]; then
        fail "$name: the program ran in '$got', expected '$expected'"
        sed 's/^/    /' "$tmp/out" >&2
    fi
done <<TABLE
menu, no XDG_DATA_HOME|kelvorne-tracker-launcher||$HOME_DIR/.local/share/kelvorne-tracker/list
XDG_DATA_HOME set|$launcher|XDG_DATA_HOME=$tmp/data|$tmp/data/kelvorne-tracker/list
relative XDG_DATA_HOME is ignored|$launcher|XDG_DATA_HOME=data|$HOME_DIR/.local/share/kelvorne-tracker/list
started through a link|$tmp/links/tracker||$HOME_DIR/.local/share/kelvorne-tracker/list
TABLE

# A data folder that cannot be made stops the launcher with a message; the
# program is not started somewhere else instead.
rm -rf "$HOME_DIR/.local"
status=0
(cd "$HOME_DIR" && env HOME="$HOME_DIR" XDG_DATA_HOME="$tmp/not-a-folder" QT_QPA_PLATFORM=offscreen \
    timeout 10 "$launcher" >"$tmp/out" 2>&1) || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "the launcher did not stop although its folder could not be made (exit $status)"
elif [ ! -s "$tmp/out" ]; then
    fail "the launcher failed without a message"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed tree and launcher: all checks passed"
