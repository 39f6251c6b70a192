#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader hears of the shipped program, through the desktop's
# accessibility service (AT-SPI), in a real X server with a window manager:
# the search's result, an added player and a save as notifications, and a
# refusal as the message box it opens. The program is worked with the keys
# alone, Enter pressing the focused button.
#
# Usage: screenreader.sh <program> <output folder>
# The output folder receives what the service told (told.log, as
# atspievents.py prints it), the program's log and, on a failure, a
# screenshot.
set -euo pipefail
trap 'exit 1' INT TERM HUP

here=$(cd "$(dirname "$0")" && pwd)
. "$here/xserver.sh"
# The accessibility service needs a session bus.
in_own_session "$0" "$@"

program=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"
told=$out/told.log

tmp=$(mktemp -d)
app_pid= listener_pid=
cleanup() {
    set +e
    stop_processes $app_pid $listener_pid $wm_pid $xvfb_pid
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" || true
    sed 's/^/    told: /' "$told" >&2 || true
    exit 1
}

# Waits until the service has told this line, after the line the last wait
# found: what is told is expected in this order.
told_upto=0
expect_told() {
    local deadline=$((SECONDS + wait_s)) at
    until at=$(tail -n +$((told_upto + 1)) "$told" | grep -Fnx -m 1 -- "$1"); do
        [ $SECONDS -lt $deadline ] || fail "the screen reader was not told \"$1\" (after line $told_upto)"
        sleep 0.05
    done
    told_upto=$((told_upto + ${at%%:*}))
}

# Waits until the service has told the next focus after the last wait, which
# must be this one: nothing took the focus on the way.
expect_next_focus() {
    local deadline=$((SECONDS + wait_s)) next
    until next=$(tail -n +$((told_upto + 1)) "$told" | grep -n -m 1 '^focus: '); do
        [ $SECONDS -lt $deadline ] || fail "nothing took the focus (after line $told_upto)"
        sleep 0.05
    done
    [ "${next#*:}" = "$1" ] || fail "the focus went to \"${next#*:}\" before \"$1\""
    told_upto=$((told_upto + ${next%%:*}))
}

press() { xdotool key --delay 40 "$@"; }
type_text() { xdotool type --delay 20 -- "$1"; }

start_x_server 1024x768x24 "$tmp" "$out" || fail "no X server with a window manager"

/usr/bin/python3 "$here/atspievents.py" >"$told" 2>"$out/listener.log" &
listener_pid=$!
expect_told listening

mkdir -p "$tmp/lists/players"
data=$tmp/lists/playersdata.dat
printf 'Ann,Red,DONE,ann@example.org\r\nBram,Blue,DONE,bram@example.org\r\nCyra,Green,DONE,cyra@example.org\r\n' >"$data"
(cd "$tmp/lists/players" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program") \
    >"$out/program.log" 2>&1 &
app_pid=$!
win=$(timeout "$wait_s" xdotool search --sync --onlyvisible --name '^Kelvorne Name Categorizer$' | head -n 1) ||
    fail "the window did not come up"
deadline=$((SECONDS + wait_s))
until [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; do
    [ $SECONDS -lt $deadline ] || fail "the window did not become active"
    sleep 0.05
done
labels='Search by: | Player Name: | Email: | Aliases: | Player Name: | Player Email: | Player Alias:'
expect_told "window: frame \"Kelvorne Name Categorizer\": $labels"

# Edit > Search for Player (Alt+E, S) puts the focus on the selected
# option, which is read with the name of its group; the search box is before
# it, the Search button two steps after the box.
options='in filler "Search by:" labelled by "Search by:"'
press alt+e s
expect_told "focus: radio button \"Name\" $options"
press shift+Tab
type_text nobody
press Tab Tab Return
expect_told 'focus: push button "Search" in panel "Search for Player" labelled by ""'
expect_told "notification: No Player Found"
press shift+Tab shift+Tab
type_text ann
press Tab Tab Return
# Told after the focus has moved to the player found, which is read first.
expect_told 'focus: combo box "Ann" in panel "Browse/Edit Players" labelled by ""'
expect_told "notification: Found Ann"

# Bram picked with the arrow keys; then a search by each option finds Cyra,
# and the picker the focus lands on is read as Cyra, not Bram.
found_cyra() {
    local option=$1 arrows=$2 back=$3 text=$4
    press Down Down
    press alt+e s
    expect_told "focus: radio button \"Name\" $options"
    if [ -n "$arrows" ]; then
        press $arrows
        expect_told "focus: radio button \"$option\" $options"
    fi
    press shift+Tab
    type_text "$text"
    press Tab Tab Return
    expect_told 'focus: combo box "Cyra" in panel "Browse/Edit Players" labelled by ""'
    expect_told "notification: Found Cyra"
    # Back to Name for the next search.
    if [ -n "$arrows" ]; then
        press alt+e s
        expect_told "focus: radio button \"$option\" $options"
        press $back
        expect_told "focus: radio button \"Name\" $options"
        press alt+e b
    fi
}
found_cyra Name "" "" cyra
found_cyra Email Down Up CYRA@example.org
found_cyra Alias "Down Down" "Up Up" green

# Edit > Add New Player: the name, then three steps to "Add Player". The
# focus goes back to the name, and then the player added is told.
name_box='focus: text "Player Name" in panel "New Player" labelled by ""'
press alt Right Down Return
expect_told "$name_box"
type_text Bob
press Tab Tab Tab Return
expect_told 'focus: push button "Add Player" in panel "New Player" labelled by ""'
expect_told "$name_box"
expect_told "notification: Player Bob added."
press ctrl+s
expect_told "notification: Player list saved."

# Edit > Search for Player from the name box: the menu's item, then the
# option; the name box, which the command hides, is not read on the way.
press alt+e
expect_told 'focus: menu item "Add New Player" in popup menu "" labelled by ""'
press s
expect_told 'focus: menu item "Search for Player" in popup menu "" labelled by ""'
expect_next_focus "focus: radio button \"Name\" $options"
press alt+e a
expect_told "$name_box"
# Escape from the menu, and then from the menu bar, leaves it there.
press alt+e
expect_told 'focus: menu item "Add New Player" in popup menu "" labelled by ""'
press Escape
expect_told 'focus: menu item "Edit" in menu bar "" labelled by ""'
press Escape
expect_next_focus "$name_box"
[ "$(cat "$data")" = "$(printf 'Ann,Red,DONE,ann@example.org\r\nBram,Blue,DONE,bram@example.org\r\nCyra,Green,DONE,cyra@example.org\r\nBob,DONE,No Email\r')" ] ||
    fail "the save did not write Bob: $(cat -A "$data")"

# The same player again, and no name, are refused in message boxes, read as
# they open; the window is told again when the box has been answered.
type_text Bob
press Tab Tab Tab Return
expect_told 'window: alert message "Player Found": Name already in database.'
press Return
expect_told "window: frame \"Kelvorne Name Categorizer\": $labels"
# The refusal left the name as it was, and the focus on "Add Player".
press shift+Tab shift+Tab shift+Tab ctrl+a BackSpace Tab Tab Tab Return
expect_told 'window: alert message "No Name": Please enter a name.'
press Return
expect_told "window: frame \"Kelvorne Name Categorizer\": $labels"
press ctrl+q
deadline=$((SECONDS + wait_s))
while kill -0 "$app_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end on Ctrl+Q"
    sleep 0.05
done
wait "$app_pid" || fail "the program ended with status $?"
app_pid=
echo "screen reader: all checks passed"
