#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One window per list, on a real X server with a window manager and a
# session bus of the test's own: a second start in the folder of a running
# program brings that program's window to the front and ends, leaving the
# list and the window as they were, unsaved changes included; a start in
# another folder is a program of its own, and so is a start that finds no
# session bus. SIGTERM, as the end of a session sends it, then ends each
# program that has nothing to save at once, and asks the first one's user
# about the changes.
#
# Usage: secondstart.sh <program> <output folder>
set -euo pipefail
trap 'exit 1' INT TERM HUP

. "$(dirname "$0")/xserver.sh"
in_own_session "$0" "$@"

program=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
running=()
cleanup() {
    set +e
    stop_processes "${running[@]}" $wm_pid $xvfb_pid
    rm -rf "$tmp"
}
trap cleanup EXIT

title="Kelvorne Name Categorizer"

fail() {
    echo "FAIL: $*" >&2
    import -window root "$out/failure.png" 2>/dev/null || true
    exit 1
}


# start_in <folder> [env assignments]: the program started there; its process
# id is left in $pid.
start_in() {
    local folder=$1
    shift
    (cd "$folder" && exec env QT_QPA_PLATFORM=xcb "$@" "$program") >>"$out/program.log" 2>&1 &
    pid=$!
}

window_of() { xdotool search --all --onlyvisible --pid "$1" --name "^$title\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
windows_shown() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l; }

# start_window <folder> [env assignments]: as start_in, then waits for the
# window to come up, and brings it to the front as a click on it does (the
# window manager gives a new window the keyboard only when no other has it);
# its id is left in $win.
start_window() {
    start_in "$@"
    running+=("$pid")
    wait_until "a window of the program started in $1" has_window "$pid"
    win=$(window_of "$pid")
    xdotool windowactivate "$win"
    wait_until "the window of the program started in $1 to be active" active_is "$win"
}

# The window on top of all others.
topmost() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*, //; s/.*# //'; }
on_top() { [ "$(($(topmost)))" = "$1" ]; }

# A message box of the program's with this title, other than its main window.
box_shown() { xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | grep -q .; }

# Waits for the program to end and checks that it ended normally.
expect_ended() {
    wait_until "the program $1 to end" gone "$1"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "the program $1 ended with status $status"
}

list_is_untouched() {
    cmp -s "$1" "$tmp/list.dat" && [ "$(stat -c %Y "$1")" = "$(stat -c %Y "$tmp/list.dat")" ]
}

# Each folder's list lies beside it: <folder>data.dat.
mkdir -p "$tmp/a/work" "$tmp/b/work"
printf 'Ann,Red,DONE,a@x\r\n' >"$tmp/list.dat"
touch -d 2001-01-01 "$tmp/list.dat"
cp -p "$tmp/list.dat" "$tmp/a/workdata.dat"
cp -p "$tmp/list.dat" "$tmp/b/workdata.dat"

start_x_server 1024x768x24 "$tmp" "$out" || fail "no X server with a window manager"

start_window "$tmp/a/work"
first=$pid first_win=$win
read -r fx fy fw fh < <(geometry_of "$first_win")
# An unsaved change: Edit > Add New Player by the keys, and an alias entered
# in the third box for a player not yet added.
xdotool key --delay 20 alt Right Down
wait_until "the Edit menu to open" menu_open "$first" "$first_win"
xdotool key Return
wait_until "the Edit menu to close" menu_closed "$first" "$first_win"
xdotool key --delay 20 Tab Tab
xdotool type --delay 20 Zed
xdotool key Return

# Another folder: a program of its own, its window in front of the first.
start_window "$tmp/b/work"
other=$pid
[ "$(windows_shown)" -eq 2 ] || fail "$(windows_shown) windows for two folders"

# The first folder again: the first window comes to the front, the new start
# ends without a window of its own.
start_in "$tmp/a/work"
second=$pid
expect_ended "$second"
wait_until "the first window to take the keyboard" active_is "$first_win"
wait_until "the first window to come on top" on_top "$first_win"
import -window root "$out/first-window-raised.png"
[ "$(windows_shown)" -eq 2 ] || fail "a second start on the same list left $(windows_shown) windows"
gone "$first" && fail "the first program ended"
read -r x y w h < <(geometry_of "$first_win")
[ "$x $y $w $h" = "$fx $fy $fw $fh" ] || fail "the first window moved from $fx,$fy ${fw}x$fh to $x,$y ${w}x$h"
list_is_untouched "$tmp/a/workdata.dat" || fail "the second start changed the list"

# Without a session bus a start cannot find the first one: it opens its own
# window on the same list, as every start did before.
start_window "$tmp/a/work" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
alone=$pid
[ "$(windows_shown)" -eq 3 ] || fail "a start without a session bus left $(windows_shown) windows"

# Nothing to save: SIGTERM ends the program at once.
for p in "$alone" "$other"; do
    kill -TERM "$p"
    expect_ended "$p"
done
# The first window still holds its change: SIGTERM brings the save question,
# and No ends the program without writing.
kill -TERM "$first"
wait_until "the save question" box_shown "$first" Save
import -window root "$out/save-question.png"
xdotool key alt+n
expect_ended "$first"
running=()
list_is_untouched "$tmp/a/workdata.dat" || fail "the list in the first folder was written"
list_is_untouched "$tmp/b/workdata.dat" || fail "the list in the other folder was written"
echo "second starts passed; the screen as the first window came back is in $out"
