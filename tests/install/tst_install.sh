#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs into a scratch prefix and checks what a desktop needs from it, each
# file valid and naming the others, and that the launcher starts the program
# or says why in a window with the program's icon.
#
#     tst_install.sh <cmake> <build folder> <program id> <version> <output folder> <icon sizes>
#                    <startupmessages>
# The output folder receives a screenshot of each window the launcher shows;
# the icon sizes are the build's, such as "16 22 32"; startupmessages prints
# the X server's startup notification messages.
set -euo pipefail
cmake=$1 build=$2 id=$3 version=$4 out=$5 icon_sizes=$6 startup_messages=$7
rm -rf "$out"
mkdir -p "$out"

tmp=$(mktemp -d)
# A second user, who starts the launcher in some checks, must get through.
chmod 755 "$tmp"
xvfb_pid= monitor_pid= sway_pid= bus_pid=
cleanup() {
    local pid
    for pid in $monitor_pid $xvfb_pid $sway_pid $bus_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/appstream.sh"
# Its waits (wait_until, $wait_s) and, further down, a real X server.
. "$here/../e2e/xserver.sh"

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
docs=$prefix/share/doc/kelvorne-tracker
for f in "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$docs/copyright" "$docs/changelog.gz"; do
    [ -f "$f" ] || fail "${f#"$prefix"/} is not installed"
done

# The licence is the project's LICENSE, in Debian's machine-readable form.
copyright=$docs/copyright
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in the machine-readable format"
    grep -qx 'License: MIT' "$copyright" || fail "the copyright file does not name the MIT licence"
    grep -q '^ Permission is hereby granted, free of charge' "$copyright" ||
        fail "the copyright file lacks the licence text"
fi
[ ! -f "$docs/changelog.gz" ] || zcat "$docs/changelog.gz" | head -n 1 | grep -q "^kelvorne-tracker ($version) " ||
    fail "the changelog does not start with version $version"

# A manual page for each program, which man reads without a warning.
for name in kelvorne-tracker kelvorne-tracker-launcher; do
    page=$prefix/share/man/man1/$name.1.gz
    if [ ! -f "$page" ]; then
        fail "no manual page for $name"
        continue
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err" | col -b)
    [ ! -s "$tmp/man.err" ] || fail "man warns about $name.1: $(cat "$tmp/man.err")"
    grep -q "^NAME" <<<"$text" && grep -q "^FILES" <<<"$text" || fail "$name.1 lacks a NAME or a FILES section"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
for size in $icon_sizes; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "no ${size}x$size icon"
    elif [ "$(png_size "$icon")" != "${size}x$size" ]; then
        fail "the ${size}x$size icon is $(png_size "$icon")"
    fi
done

# Debian 12's desktop-file-validate (0.26) predates the desktop entry format's
# version 1.5 and calls its SingleMainWindow key unknown; any other complaint
# fails.
complaints=$(desktop-file-validate "$desktop" 2>&1 |
    grep -Fv 'contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' || true)
[ -z "$complaints" ] || fail "desktop-file-validate rejects the desktop entry: $complaints"
complaints=$(appstream_complaints validate "$metainfo")
[ -z "$complaints" ] || fail "appstreamcli rejects the metainfo: $complaints"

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
# The program has one window: a desktop offers no "New Window" for it.
[ "$(entry SingleMainWindow)" = true ] || fail "the desktop entry does not say SingleMainWindow=true"
# The program's first window ends the start's notice (checked below), so a
# desktop may show that the program is starting.
[ "$(entry StartupNotify)" = true ] || fail "the desktop entry does not say StartupNotify=true"
wm_class=$(entry StartupWMClass)
grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "the metainfo does not name the MIT licence"
# The project has no web site and no mail address of its own, so nothing may
# point at one that is made up.
! grep -Eq '\.invalid|example\.(com|org|net)' "$desktop" "$metainfo" || fail "a placeholder address is installed"

# --- the launcher ---------------------------------------------------------
real_program=$(readlink -f "$program")
is_program() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$real_program" ]; }
program_or_gone() { is_program "$1" || ! kill -0 "$1" 2>/dev/null; }

# Starts the launcher as a menu would, from the home folder, waits until it
# has become the program, and prints the program's working folder.
# Arguments: the command to start, then env(1) settings.
started_in() {
    local command=$1
    shift
    (cd "$HOME_DIR" && exec env -u XDG_DATA_HOME HOME="$HOME_DIR" PATH="$prefix/bin:$PATH" \
        QT_QPA_PLATFORM=offscreen "$@" "$command" >"$tmp/out" 2>&1) &
    local pid=$! cwd=""
    # The launcher enters the folder before it becomes the program.
    if wait_until "the launcher to become the program or end" program_or_gone "$pid" &&
        is_program "$pid"; then
        cwd=$(readlink "/proc/$pid/cwd")
    fi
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
# A folder everyone may write, marked sticky as /tmp is: what the user makes
# in it stays the user's.
mkdir -m 1777 "$tmp/sticky"
mkdir "$tmp/linked"
ln -s "$tmp/linked" "$tmp/data-link"

# name | command | umask | env settings | expected working folder
while IFS='|' read -r name command mask settings expected; do
    [ -n "$name" ] || continue
    rm -rf "$HOME_DIR/.local" "$tmp/data" "$tmp/sticky/kelvorne-tracker" "$tmp/linked/kelvorne-tracker"
    # shellcheck disable=SC2086 # the settings are separate words
    got=$(umask "$mask" && started_in "$command" $settings)
    if [ "$got" != "$expected" ]; then
        fail "$name: the program ran in '$got', expected '$expected'"
        sed 's/^/    /' "$tmp/out" >&2
    fi
    # The folders the launcher makes are the user's alone, whatever the umask.
    for folder in "$expected" "$(dirname "$expected")"; do
        [ ! -d "$folder" ] || [ "$(stat -c %a "$folder")" = 700 ] ||
            fail "$name: the launcher made $folder with mode $(stat -c %a "$folder")"
    done
done <<TABLE
menu, no XDG_DATA_HOME|kelvorne-tracker-launcher|022||$HOME_DIR/.local/share/kelvorne-tracker/list
XDG_DATA_HOME set|$launcher|022|XDG_DATA_HOME=$tmp/data|$tmp/data/kelvorne-tracker/list
relative XDG_DATA_HOME is ignored|$launcher|022|XDG_DATA_HOME=data|$HOME_DIR/.local/share/kelvorne-tracker/list
started through a link|$tmp/links/tracker|022||$HOME_DIR/.local/share/kelvorne-tracker/list
umask that lets everyone write|$launcher|000|XDG_DATA_HOME=$tmp/data|$tmp/data/kelvorne-tracker/list
in a sticky folder everyone may write|$launcher|022|XDG_DATA_HOME=$tmp/sticky|$tmp/sticky/kelvorne-tracker/list
XDG_DATA_HOME through a link|$launcher|022|XDG_DATA_HOME=$tmp/data-link|$tmp/linked/kelvorne-tracker/list
TABLE

# The program gets no arguments from the launcher, whatever it is given.
(cd "$HOME_DIR" && exec env -u XDG_DATA_HOME HOME="$HOME_DIR" QT_QPA_PLATFORM=offscreen \
    "$launcher" -reverse -qwindowgeometry 10x10+0+0 >"$tmp/out" 2>&1) &
pid=$!
args=
if wait_until "the launcher to become the program" is_program "$pid"; then
    args=$(tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n +2)
fi
stop_processes "$pid"
[ -z "$args" ] || fail "the launcher passed arguments on to the program: $args"

# --- the launcher when it cannot prepare the folder --------------------------
# Started from the menu there is no terminal: the launcher says why in a
# window, and does not start the program somewhere else. Each window is
# looked at in a real X server and kept as a screenshot.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until "Xvfb to take clients" test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

# The window carries the program's icon: the icon theme's where the theme has
# one, else the theme's files the launcher carries. A user's theme that draws
# the icon otherwise (here in negative) wins.
carried_icon=$prefix/share/icons/hicolor/48x48/apps/$id.png
user_icon=$tmp/theme/icons/hicolor/48x48/apps/$id.png
mkdir -p "$(dirname "$user_icon")"
convert "$carried_icon" -channel RGB -negate -strip -define png:color-type=6 "$user_icon"

# The message is in the window's face, so where the desktop's default face is
# another (with the Liberation fonts alone it is Liberation Mono) the same
# message comes in a window of the same size.
liberation=$(liberation_fonts_only "$tmp")
declare -A size

# Another user's folders where the user's data folder leads, as anyone who
# may write a shared folder can make them: theirs, one everyone may write,
# and in them a link to a file of the user's own, which would be read as the
# list and saved over. The user is root, or a second user.
other=65534 second=4242
HOME2=$tmp/home2
mkdir -p "$HOME2"
chown "$second:$second" "$HOME2"
plant() {
    local shared=$1 target=$2
    mkdir -m 1777 "$shared"
    mkdir -p "$shared/kelvorne-tracker/list"
    chmod 755 "$shared/kelvorne-tracker"
    chmod 777 "$shared/kelvorne-tracker/list"
    ln -s "$target" "$shared/kelvorne-tracker/listdata.dat"
    chown -hR "$other:$other" "$shared/kelvorne-tracker"
}
echo 'my own notes' >"$HOME_DIR/important"
echo 'my own notes' >"$HOME2/important"
chown "$second:$second" "$HOME2/important"
plant "$tmp/shared" "$HOME_DIR/important"
plant "$tmp/shared2" "$HOME2/important"
# The second user's own folders, where others may write or that another
# user's folder holds.
mine() {
    mkdir -p "$1"
    chown "$second:$second" "$1"
    chmod "$2" "$1"
}
mine "$tmp/open-own" 755
mine "$tmp/open-own/kelvorne-tracker" 777
mine "$tmp/open-own/kelvorne-tracker/list" 700
mkdir -m 777 "$tmp/open"
mkdir -m 755 "$tmp/others"
chown "$other:$other" "$tmp/others"
mine "$tmp/others/data" 700
mine "$tmp/mixed" 700
mine "$tmp/mixed/kelvorne-tracker" 700
mkdir -m 755 "$tmp/mixed/kelvorne-tracker/list"
chown "$other:$other" "$tmp/mixed/kelvorne-tracker/list"

# Each window completes the start's notice of the desktop that started it,
# which hands the launcher its id in DESKTOP_STARTUP_ID.
"$startup_messages" >"$tmp/startup.log" 2>&1 &
monitor_pid=$!
wait_until "the start notices' monitor to be ready" grep -q '^ready$' "$tmp/startup.log" || true
# Waits until the start's notice with this id has been completed.
completed() { holds_within_limit grep -Fqx "remove: ID=$1" "$tmp/startup.log"; }

# name | user | env settings | words the message must hold | the window's icon
row=0
while IFS='|' read -r name user settings words icon_file; do
    [ -n "$name" ] || continue
    row=$((row + 1))
    rm -rf "$HOME_DIR/.local"
    startup_id=kelvorne-launcher-$row$$_TIME0
    as_user=()
    [ "$user" = root ] || as_user=(setpriv "--reuid=$user" "--regid=$user" --clear-groups)
    # shellcheck disable=SC2086 # the settings are separate words
    (cd "$tmp" && exec "${as_user[@]}" env -u XDG_DATA_HOME -u HOME QT_QPA_PLATFORM=xcb \
        DESKTOP_STARTUP_ID="$startup_id" $settings "$launcher" >"$tmp/out" 2>&1) &
    pid=$!
    window=$(timeout "$wait_s" xdotool search --sync --onlyvisible --pid "$pid" --name '^Kelvorne Player Tracker$' 2>/dev/null |
        head -n 1) || true
    if [ -z "$window" ]; then
        fail "$name: the launcher showed no window"
    else
        import -window root "$out/launcher-${name// /-}.png"
        read -r _ _ w h < <(geometry_of "$window")
        size[$name]="${w}x$h"
        problem=$(/usr/bin/python3 "$here/windowicon.py" "$window" "$icon_file" 2>&1) ||
            fail "$name: the window does not carry the program's icon: $problem"
        # The desktop takes the window for the program's by its class.
        class=$(xprop -id "$window" WM_CLASS)
        [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
            fail "$name: the window's class is not the desktop entry's $wm_class: $class"
        completed "$startup_id" || fail "$name: the window did not complete the start's notice $startup_id"
        [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$launcher")" ] ||
            fail "$name: the launcher started the program anyway"
        # The window goes as the key goes down, before xdotool lets it up;
        # the X server would hold it down for the next window.
        xdotool key --window "$window" Return 2>/dev/null || true
        xdotool keyup Return
    fi
    status=0
    timeout "$wait_s" tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null
    wait "$pid" || status=$?
    [ "$status" -eq 1 ] || fail "$name: the launcher ended with status $status, not 1"
    grep -Fq "$words" "$tmp/out" || fail "$name: the message does not say \"$words\": $(cat "$tmp/out")"
done <<TABLE
data folder is a plain file|root|HOME=$HOME_DIR XDG_DATA_HOME=$tmp/not-a-folder|"$tmp/not-a-folder/kelvorne-tracker/list", cannot be used: Not a directory|$carried_icon
home folder not writable|root|HOME=/proc|"/proc/.local/share/kelvorne-tracker/list", cannot be used:|$carried_icon
Liberation fonts only|root|HOME=/proc FONTCONFIG_FILE=$liberation|"/proc/.local/share/kelvorne-tracker/list", cannot be used:|$carried_icon
icon from the theme|root|HOME=/proc XDG_DATA_DIRS=$tmp/theme:/usr/share|"/proc/.local/share/kelvorne-tracker/list", cannot be used:|$user_icon
no home folder|root|XDG_DATA_HOME=relative|neither HOME nor XDG_DATA_HOME is set|$carried_icon
another user's folders and a link, as root|root|HOME=$HOME_DIR XDG_DATA_HOME=$tmp/shared|cannot be used: "$tmp/shared/kelvorne-tracker" belongs to another user.|$carried_icon
another user's folders and a link|$second|HOME=$HOME2 XDG_DATA_HOME=$tmp/shared2|cannot be used: "$tmp/shared2/kelvorne-tracker" belongs to another user.|$carried_icon
one's own folder that others may write|$second|HOME=$HOME2 XDG_DATA_HOME=$tmp/open-own|cannot be used: others may write in "$tmp/open-own/kelvorne-tracker".|$carried_icon
a data folder others may write, not sticky|$second|HOME=$HOME2 XDG_DATA_HOME=$tmp/open|cannot be used: others may write in "$tmp/open".|$carried_icon
another user's folder on the way|$second|HOME=$HOME2 XDG_DATA_HOME=$tmp/others/data|cannot be used: "$tmp/others" belongs to another user.|$carried_icon
the program's folder is another user's|$second|HOME=$HOME2 XDG_DATA_HOME=$tmp/mixed|cannot be used: "$tmp/mixed/kelvorne-tracker/list" belongs to another user.|$carried_icon
TABLE
# Nothing was made in a folder the launcher does not trust, and the user's
# files that the links lead to are as they were.
[ ! -e "$tmp/open/kelvorne-tracker" ] || fail "the launcher made a folder in $tmp/open, which others may write"
for file in "$HOME_DIR/important" "$HOME2/important"; do
    [ "$(cat "$file")" = 'my own notes' ] || fail "$file was changed: $(cat "$file")"
done
[ "${size[Liberation fonts only]-}" = "${size[home folder not writable]-}" ] ||
    fail "the message's window is ${size[Liberation fonts only]-} with the Liberation fonts alone, ${size[home folder not writable]-} with the machine's"

# A session bus of the checks' own, on which a second start finds the first.
dbus-daemon --session --nofork --address="unix:path=$tmp/bus" >"$tmp/bus.log" 2>&1 &
bus_pid=$!
wait_until "the session bus" test -S "$tmp/bus" || true
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus

# The program started by the launcher gets the start's id, and its window,
# of the desktop entry's class, completes the notice.
startup_id=kelvorne-program$$_TIME0
(cd "$HOME_DIR" && exec env -u XDG_DATA_HOME HOME="$HOME_DIR" QT_QPA_PLATFORM=xcb \
    DESKTOP_STARTUP_ID="$startup_id" "$launcher" >"$tmp/out" 2>&1) &
pid=$!
window=$(timeout "$wait_s" xdotool search --sync --onlyvisible --pid "$pid" --name '^Kelvorne Name Categorizer$' 2>/dev/null |
    head -n 1) || true
if [ -z "$window" ]; then
    fail "the program started by the launcher showed no window: $(cat "$tmp/out")"
else
    class=$(xprop -id "$window" WM_CLASS)
    [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
        fail "the program's class is not the desktop entry's $wm_class: $class"
    completed "$startup_id" || fail "the program's window did not complete the start's notice $startup_id"
    # A second start on the same list ends and hands its notice to the
    # window already open, which completes it.
    second_id="kelvorne-second start$$_TIME0"
    status=0
    (cd "$HOME_DIR" && exec env -u XDG_DATA_HOME HOME="$HOME_DIR" QT_QPA_PLATFORM=xcb \
        DESKTOP_STARTUP_ID="$second_id" timeout "$wait_s" "$launcher" >"$tmp/out2" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$tmp/out2")"
    completed "${second_id// /\\ }" || fail "the window did not complete the second start's notice"
fi
stop_processes "$pid"

# --- the same under Wayland ------------------------------------------------
# There the desktop hands the launcher a token in XDG_ACTIVATION_TOKEN, and
# the start is complete when a window is activated with it: the program's
# first window, or the launcher's message, as the protocol's log shows. A
# headless sway has the protocol (weston 10 has not); sway refuses to run as
# root, and root may use another user's socket.
wayland=$tmp/wayland
mkdir -m 700 "$wayland"
printf 'xwayland disable\n' >"$wayland/config"
chown -R "$other:$other" "$wayland"
setpriv --reuid="$other" --regid="$other" --clear-groups env HOME="$wayland" XDG_RUNTIME_DIR="$wayland" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$wayland/config" >"$tmp/sway.log" 2>&1 &
sway_pid=$!
if ! holds_within_limit test -S "$wayland/wayland-1"; then
    fail "sway did not start: $(cat "$tmp/sway.log")"
else
    # name | env settings | the window activated
    while IFS='|' read -r name settings title; do
        [ -n "$name" ] || continue
        token=kelvorne-token-$RANDOM$$
        rm -rf "$HOME_DIR/.local"
        # shellcheck disable=SC2086 # the settings are separate words
        (cd "$HOME_DIR" && exec env -u XDG_DATA_HOME -u DISPLAY QT_QPA_PLATFORM=wayland \
            WAYLAND_DISPLAY="$wayland/wayland-1" WAYLAND_DEBUG=1 XDG_ACTIVATION_TOKEN="$token" \
            $settings "$launcher" >"$tmp/protocol.log" 2>&1) &
        pid=$!
        activated() { grep -F "xdg_activation_v1" "$tmp/protocol.log" | grep -Fq ".activate(\"$token\""; }
        holds_within_limit activated || fail "$name: no window was activated with the launcher's token"
        grep -Fq "set_title(\"$title\")" "$tmp/protocol.log" || fail "$name: no window \"$title\" under Wayland"
        stop_processes "$pid"
    done <<TABLE
the program's first window|HOME=$HOME_DIR|Kelvorne Name Categorizer
the launcher's message|HOME=/proc|Kelvorne Player Tracker
TABLE

    # A second start hands its token to the window already open.
    # wayland_start <token> [time limit]
    wayland_start() {
        (cd "$HOME_DIR" && exec timeout "${2:-0}" env -u XDG_DATA_HOME -u DISPLAY HOME="$HOME_DIR" \
            QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$wayland/wayland-1" WAYLAND_DEBUG=1 \
            XDG_ACTIVATION_TOKEN="$1" "$launcher")
    }
    rm -rf "$HOME_DIR/.local"
    wayland_start kelvorne-first$$ >"$tmp/protocol.log" 2>&1 &
    pid=$!
    wait_until "the first window under Wayland" grep -Fq 'set_title("Kelvorne Name Categorizer")' "$tmp/protocol.log" || true
    token=kelvorne-second$$
    status=0
    wayland_start "$token" "$wait_s" >"$tmp/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the second start under Wayland ended with status $status: $(grep -v "^\[" "$tmp/second.log")"
    holds_within_limit grep -Fq ".activate(\"$token\"" "$tmp/protocol.log" ||
        fail "the open window was not activated with the second start's token"
    stop_processes "$pid"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed tree and launcher: all checks passed"
