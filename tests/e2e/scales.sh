#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window at QT_SCALE_FACTOR 1, 1.5 and 2 under Xvfb and openbox, with the
# machine's fonts and with the Liberation fonts alone: frames, menu captions,
# faces, place and icon checked, and a screenshot of each panel kept.
#
# Usage: scales.sh <tst_scaling> <program> <output folder>
set -euo pipefail
trap 'exit 1' INT TERM HUP

checks=$(realpath "$1")
program=$(realpath "$2")
out=$3
rm -rf "$out"
mkdir -p "$out"
title="Kelvorne Name Categorizer"

. "$(dirname "$0")/xserver.sh"
app_pid=
tmp=$(mktemp -d)
cleanup() {
    stop_processes $app_pid $wm_pid $xvfb_pid
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A screen large enough for the window at twice its size at its place.
start_x_server 2048x1536x24 "$tmp" "$out"

# Whether two screenshots differ by more than the text cursor's blinking,
# which changes a thin line of pixels.
differ() {
    local n
    n=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    n=${n%% *}
    [[ $n =~ ^[0-9]+$ ]] || return 0
    [ "$n" -gt 200 ]
}
# The window drawn anew: another picture than before the keys, the same in
# two shots one after the other.
drawn_anew() {
    import -window "$win" "$tmp/now.png"
    if differ "$tmp/before.png" "$tmp/now.png" && [ -e "$tmp/last.png" ] &&
        ! differ "$tmp/last.png" "$tmp/now.png"; then
        return 0
    fi
    mv "$tmp/now.png" "$tmp/last.png"
    return 1
}
# press_and_shoot <what> <file> <keys...>: presses the keys, waits until the
# window shows something new and holds still, and keeps a screenshot of it.
press_and_shoot() {
    local what=$1 file=$2
    shift 2
    import -window "$win" "$tmp/before.png"
    rm -f "$tmp/last.png"
    xdotool key --delay 40 "$@"
    wait_until "the menu to close" menu_closed "$app_pid" "$win" &&
        wait_until "$what to be drawn at scale $scale" drawn_anew &&
        mv "$tmp/now.png" "$file"
}

# Opens an Edit command with the keyboard (Alt, Right to Edit, Down onto its
# first item and on to the item wanted) and keeps a screenshot of its panel.
edit_command() {
    local keys=(alt Right Down) i
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    press_and_shoot "the panel of Edit command $1" "$2" "${keys[@]}" Return
}

liberation=$(liberation_fonts_only "$tmp")

mkdir -p "$tmp/lists/players"
printf 'Ann,Red,Zed,DONE,ann@example.org\r\nBob,DONE,\r\n' >"$tmp/lists/playersdata.dat"

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
in_place() {
    read -r x y w h < <(geometry_of "$win")
    bar=$((h - $(scaled 282)))
    [ "$x" -eq "$want_x" ] && [ "$w" -eq "$want_w" ] && [ $((y + bar)) -eq "$want_bottom_of_bar" ]
}

for scale in 1 1.5 2; do
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$checks" >"$out/tst_scaling-$scale.log" 2>&1 ||
        fail "tst_scaling at scale $scale: $(grep -E '^FAIL' "$out/tst_scaling-$scale.log" | head -n 5)"
    FONTCONFIG_FILE=$liberation QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$checks" \
        >"$out/tst_scaling-$scale-liberation.log" 2>&1 ||
        fail "tst_scaling at scale $scale, Liberation fonts only: $(grep -E '^FAIL' "$out/tst_scaling-$scale-liberation.log" | head -n 5)"

    (cd "$tmp/lists/players" && QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale exec "$program") >>"$out/program.log" 2>&1 &
    app_pid=$!
    win=$(timeout "$wait_s" xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1) || true
    if [ -z "$win" ] || ! wait_until "the window at scale $scale to be active" is_active; then
        [ -n "$win" ] || fail "no window at scale $scale"
        kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=
        continue
    fi

    # The client area at its place and of its size, in device pixels, which
    # Qt rounds to the nearest; the window manager may still be placing it.
    scaled() { awk -v s="$scale" -v v="$1" 'BEGIN { printf "%d", int(v * s + 0.5) }'; }
    want_x=$(scaled 408) want_bottom_of_bar=$(scaled 217) want_w=$(scaled 209)
    wait_until "the window's place and size at scale $scale" in_place ||
        echo "    window ${w}x$h at $x,$y, its client area not at $want_x,$want_bottom_of_bar" >&2

    if [ "$scale" = 1 ]; then
        # The window carries its icon for the window manager's title bar and
        # task list.
        icons=$(xprop -id "$win" _NET_WM_ICON | grep -Eo 'Icon \([0-9]+ x [0-9]+\)' | sort -u | tr '\n' ' ')
        for size in 32 48; do
            grep -q "Icon ($size x $size)" <<<"$icons" || fail "the window has no ${size}x$size icon: $icons"
        done
    fi

    import -window "$win" "$out/scale-$scale-1-start.png"
    edit_command 0 "$out/scale-$scale-2-new-player.png"
    edit_command 1 "$tmp/browse.png"
    # The picker opened on Ann, to show a list with entries.
    press_and_shoot "Ann in the picker" "$out/scale-$scale-3-browse.png" Down
    edit_command 2 "$out/scale-$scale-4-search.png"

    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
done

# A theme of the user's that draws the entry's icon gives the window that
# drawing once the window is up, in place of the one the program carries.
theme="$tmp/data/icons/hicolor/32x32/apps"
mkdir -p "$theme"
convert -size 32x32 'xc:#c81e1e' "PNG32:$theme/org.kelvorne.playertracker.png"
(cd "$tmp/lists/players" && XDG_DATA_HOME="$tmp/data" QT_QPA_PLATFORM=xcb exec "$program") >>"$out/program.log" 2>&1 &
app_pid=$!
win=$(timeout "$wait_s" xdotool search --sync --onlyvisible --pid "$app_pid" --name "^$title\$" | head -n 1) || true
seen="no window"
# The whole property: one icon, its width and height, then its pixels.
themed_icon() {
    seen=$(xprop -id "$win" -notype -format _NET_WM_ICON 32x _NET_WM_ICON | sed 's/^[^=]*= //')
    [ "$(tr -cd , <<<"$seen" | wc -c)" -eq $((2 + 32 * 32 - 1)) ] && [[ $seen == "0x20, 0x20, 0xffc81e1e,"* ]]
}
if [ -z "$win" ] || ! wait_until "the user's theme to give the window its icon" themed_icon; then
    fail "the user's theme did not give the window its icon: $(cut -c1-60 <<<"$seen")"
fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; screenshots in $out" >&2
    exit 1
fi
echo "scales 1, 1.5 and 2: all checks passed; screenshots in $out"
