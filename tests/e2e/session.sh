#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped program under Xvfb and openbox, driven by real clicks, keys and
# menus; the results are read from the data file's bytes.
#
# Usage: session.sh <program> <output folder>
# The output folder receives a screenshot of every step and the program's log.
set -euo pipefail
# Stopped from outside (a timeout, Ctrl+C): leave through the clean-up too.
trap 'exit 1' INT TERM HUP

here=$(cd "$(dirname "$0")" && pwd)
. "$here/xserver.sh"
# The controls are found by their accessible names, the Statistics caption
# is read, and the e-mail box set as a screen reader sets it, through the
# accessibility service, which needs a session bus.
in_own_session "$0" "$@"

program=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"

title="Kelvorne Name Categorizer"

# The window's client area (below the menu bar), in screen pixels.
client_left=408
client_top=217
client_width=209
client_height=282

# Each menu's items, from the top, and the key that opens it with Alt; an
# item's key is the first letter of its caption.
declare -A menu_key=([File]=f [Edit]=e)
declare -A menu_items=(
    [File]=$'Save\nQuit'
    [Edit]=$'Add New Player\nBrowse/Edit Players\nSearch for Player'
)

step=0
app_pid=
tmp=$(mktemp -d)
# The machine has only the fonts the package depends on, where a menu bar in
# the desktop's face would be fixed-pitch and too wide for the window.
FONTCONFIG_FILE=$(liberation_fonts_only "$tmp")
export FONTCONFIG_FILE

cleanup() {
    set +e
    stop_processes $app_pid $wm_pid $xvfb_pid
    chmod -R u+w "$tmp"
    rm -rf "$tmp"
}
trap cleanup EXIT

shot() {
    step=$((step + 1))
    import -window root "$out/$(printf %02d "$step")-$1.png"
}

fail() {
    echo "FAIL: $*" >&2
    [ -n "${DISPLAY:-}" ] && shot failure || true
    cp "$tmp"/*/*data.dat "$out" 2>/dev/null || true
    exit 1
}

# Echoes the id of the visible window with exactly this title, once it is there.
wait_for_window() {
    timeout "$wait_s" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1 \
        || fail "no window \"$1\" within ${wait_s} s"
}

# ---- The X server and the window manager -----------------------------------

start_display() {
    start_x_server 1024x768x24 "$tmp" "$out" || fail "no X server with a window manager"
}

# ---- The program --------------------------------------------------------

# start_program <working folder> [unprivileged]: starts the program there and
# waits until its window is up and active.
start_program() {
    local cwd=$1 as=()
    if [ "${2:-}" = unprivileged ]; then
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups
            env -u DBUS_SESSION_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON
            HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/home/runtime")
    fi
    # The program takes no command line, so Qt's own options must change
    # nothing: mirrored menus would put File on the right, a geometry or a
    # style would move or redraw the window.
    (cd "$cwd" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "${as[@]}" "$run_program" \
        -reverse -qwindowgeometry 120x80+0+0 -style windows) \
        >>"$out/program.log" 2>&1 &
    app_pid=$!
    win=$(wait_for_window "$title")
    [ "$(xdotool getwindowpid "$win")" = "$app_pid" ] || fail "the window \"$title\" is not the program's"
    wait_until "the window to be active" eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]'
    check_client_area
}

program_running() { kill -0 "$app_pid" 2>/dev/null; }
program_gone() { ! program_running; }

# Waits for the program to end and checks it ended normally.
expect_program_ended() {
    wait_until "the program to end" program_gone
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# ---- A user's hands ----------------------------------------------------------

# Clicks at a place on the screen. A move with --sync to where the pointer
# already is waits for a motion that never comes, so that move is left out.
click_at() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X,$Y" = "$1,$2" ] || xdotool mousemove --sync "$1" "$2"
    xdotool click 1
}

# click_control <accessible name> [role] [dx dy]: clicks a control on the
# screen, at its middle or dx, dy pixels from its top-left corner. It is found
# by its name through the accessibility service, wherever the form puts it.
click_control() {
    local left top width height
    read -r left top width height < <(/usr/bin/python3 "$here/controls.py" "$title" "$wait_s" \
        place "$1" ${2:+"$2"}) || fail "no control \"$1\" ${2:+($2) }on the screen"
    local x=$((left + width / 2)) y=$((top + height / 2))
    if [ $# -eq 4 ]; then
        x=$((left + $3)) y=$((top + $4))
    fi
    click_at "$x" "$y"
}

type_text() { xdotool type --delay 20 -- "$1"; }
press() { xdotool key --delay 20 "$@"; }

# Whether one of the program's menus is open: an open menu is a visible
# override-redirect window of the program's own. Its id is left in $popup.
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        if [ "$w" != "$win" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            popup=$w
            return 0
        fi
    done
    return 1
}
menu_closed() { ! menu_open; }
other_menu_open() { local was=$popup; menu_open && [ "$popup" != "$was" ] || { popup=$was; false; }; }

# choose_menu <menu> <item>: a click on the menu's caption opens it, a click
# on the item chooses it. (A key chosen item would leave its key release to
# the box that has the focus.)
choose_menu() {
    click_control "$1" "menu item"
    wait_until "the $1 menu to open" menu_open
    click_control "$2" "menu item"
    wait_until "the $1 menu to close" menu_closed
}

# The same with the keyboard alone: Alt and the menu's underlined letter
# open it, the item's letter chooses it. Where the accessibility service
# hears the program, the menu open is checked to be that one.
open_menu_items() { /usr/bin/python3 "$here/controls.py" "$title" "$wait_s" menu; }
choose_menu_by_keys() {
    press "alt+${menu_key[$1]}"
    wait_until "the $1 menu to open" menu_open
    if [ -z "${unheard:-}" ]; then
        local items
        wait_until "the $1 menu's items" eval '[ -n "$(open_menu_items)" ]'
        items=$(open_menu_items)
        [ "$items" = "${menu_items[$1]}" ] \
            || fail "Alt+${menu_key[$1]^^} opened a menu of $(tr '\n' '|' <<<"$items"), not $1"
    fi
    press "$(tr '[:upper:]' '[:lower:]' <<<"${2:0:1}")"
    wait_until "the $1 menu to close" menu_closed
}

# A message box of the program: a visible window with this title besides the
# main window (a box may carry the main window's own title). Waits until it is
# up and has the keyboard; its id is left in $box.
other_window_titled() {
    box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "$win" | head -n 1)
    [ -n "$box" ]
}
wait_for_box() {
    wait_until "a message box \"$1\"" other_window_titled "$1"
    wait_until "the \"$1\" box to be active" eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ]'
}

# Answers the open message box with a key, and waits until the keys go to the
# main window again.
answer_box() {
    press "$1"
    wait_until "the main window to be active again" eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]'
}

# ---- What the program shows ------------------------------------------------

check_client_area() {
    # The window's own X window holds the menu bar and, below it, the client
    # area; the bar's height is the toolkit's, the client area's place is fixed.
    local x y w h
    read -r x y w h < <(geometry_of "$win")
    bar=$((h - client_height))
    [ "$x" -eq "$client_left" ] && [ "$w" -eq "$client_width" ] \
        && [ $((y + bar)) -eq "$client_top" ] && [ "$bar" -ge 10 ] && [ "$bar" -le 40 ] \
        || fail "window ${w}x${h} at $x,$y: no ${client_width}x${client_height} client area at $client_left,$client_top below a menu bar"
}

expect_statistics() {
    local captions
    captions=$(/usr/bin/python3 "$here/menucaptions.py" "$title" "$wait_s") \
        || fail "could not read the menu captions"
    [ "$(tail -n 1 <<<"$captions")" = "$1" ] \
        || fail "the Statistics caption is \"$(tail -n 1 <<<"$captions")\", expected \"$1\""
    # The menus' captions read as written, whatever marks their keys.
    [ "$(head -n 2 <<<"$captions")" = $'File\nEdit' ] \
        || fail "the menu captions are $(head -n 2 <<<"$captions" | tr '\n' '|'), expected File|Edit"
    ! grep -q '(not shown whole)$' <<<"$captions" \
        || fail "menu captions not shown whole: $(grep '(not shown whole)$' <<<"$captions" | tr '\n' ' ')"
}

same_bytes() { cmp -s "$1" "$2"; }

# cat -A shows a carriage return as ^M and a byte above 127 as M-.
expect_bytes() {
    same_bytes "$1" "$2" || {
        echo "expected:" >&2; cat -A "$2" >&2
        echo "found:" >&2; cat -A "$1" >&2
        fail "$1 does not hold the expected bytes"
    }
}

# The program writes the file when it gets to it; this waits for the expected
# bytes, and shows the difference if they do not come.
wait_for_bytes() {
    local deadline=$((SECONDS + wait_s))
    until same_bytes "$1" "$2" || [ $SECONDS -ge $deadline ]; do
        sleep 0.05
    done
    expect_bytes "$1" "$2"
}

# =====================================================================
# The data: three players in the Windows-1252 encoding that older copies of
# the program wrote (0xEB is e-diaeresis, 0x8A S-caron, 0xED i-acute); one
# without aliases and with an empty e-mail; Kim's aliases not in sorted order.
# =====================================================================
mkdir -p "$tmp/home" "$tmp/bin"
chmod 755 "$tmp" "$tmp/bin"
# Run from a copy, so an unprivileged user can run it wherever the build lies.
run_program="$tmp/bin/$(basename "$program")"
cp "$program" "$run_program"

lists="$tmp/lists"
mkdir -p "$lists/players"
data="$lists/playersdata.dat"   # the path rule: the folder's own path, then data.dat
printf 'Zo\xeb,Ace,\x8a\xedma,DONE,zoe@example.com\r\nBob,DONE,\r\nKim,Lou,Red,Amy,DONE,kim@example.org\r\n' >"$data"

# What the session leaves: Kim lost Red, so the rest are stored sorted, and
# has a new e-mail; Nia came with two aliases (stored sorted) and no e-mail.
expected="$tmp/expected.dat"
printf 'Zo\xeb,Ace,\x8a\xedma,DONE,zoe@example.com\r\nBob,DONE,\r\nKim,Amy,Lou,DONE,kim@example.net\r\nNia,Bex,Zed,DONE,No Email\r\n' >"$expected"

start_display
started=$SECONDS

# ---- The session ------------------------------------------------------

start_program "$lists/players"
shot started
expect_statistics "Number of Records:  3"

# A new player: one alias typed and entered with Enter, one with the button;
# the e-mail left empty.
choose_menu_by_keys Edit "Add New Player"
click_control "Player Name" text
type_text "Nia"
click_control "Player Alias" text
type_text "Zed"
press Return
type_text "Bex"
click_control "Add Alias" "push button"
shot new-player-typed
click_control "Add Player" "push button"
shot new-player-added

# Find Kim by an alias, typed in another letter case than it is stored in.
choose_menu Edit "Search for Player"
click_control Alias "radio button"
click_control "Search text" text
type_text "LOU"
shot search-typed
click_control Search "push button"
shot found

# In Browse/Edit: remove Red (the last of the sorted aliases), retype the e-mail.
click_control Aliases list 40 6
press End
click_control "Remove Selected Alias" "push button"
click_control Email text
press ctrl+a
type_text "kim@example.net"
shot edited

choose_menu File Save
wait_for_bytes "$data" "$expected"
shot saved
saved_at=$(stat -c %y "$data")

# A pending alias is a change too: Quit must ask, and Yes must save again,
# without the alias that never reached a player.
choose_menu Edit "Add New Player"
click_control "Player Alias" text
type_text "Tmp"
press Return
choose_menu File Quit
wait_for_box Save
shot save-question
# Escape and the window manager's close (Alt+F4) answer nothing: the question
# stays and the program runs on until Yes or No. Nothing shows that a key did
# nothing, so the session gives each a moment.
asked=$box
press Escape
sleep 0.5
press alt+F4
sleep 0.5
shot save-question-still-asked
program_running || fail "Escape or Alt+F4 on the save question ended the program"
xwininfo -id "$asked" 2>/dev/null | grep -q 'IsViewable' || fail "Escape or Alt+F4 closed the save question"
same_bytes "$data" "$expected" && [ "$(stat -c %y "$data")" = "$saved_at" ] \
    || fail "Escape or Alt+F4 on the save question wrote the data file"
wait_for_box Save
press Return
expect_program_ended
shot ended
expect_bytes "$data" "$expected"
[ "$(stat -c %y "$data")" != "$saved_at" ] || fail "answering Yes did not write the data file"

# ---- The next start reads what was saved ----------------------------

start_program "$lists/players"
shot restarted
expect_statistics "Number of Records:  4"
# Nia is known again: adding her once more is refused.
choose_menu Edit "Add New Player"
click_control "Player Name" text
type_text "Nia"
click_control "Add Player" "push button"
wait_for_box "Player Found"
shot player-found
answer_box Return
choose_menu_by_keys File Quit
expect_program_ended
expect_bytes "$data" "$expected"

# ---- An e-mail set by assistive technology ----------------------------------
# A screen reader or a voice-control tool sets the e-mail box's whole text
# through the accessibility service, with no key pressed: the change is the
# user's all the same, so Quit asks, and Yes saves it.

by_tool="$tmp/by-tool.dat"
printf 'Zo\xeb,Ace,\x8a\xedma,DONE,zoe@example.com\r\nBob,DONE,\r\nKim,Amy,Lou,DONE,kim@mail.example\r\nNia,Bex,Zed,DONE,No Email\r\n' >"$by_tool"

start_program "$lists/players"
choose_menu Edit "Search for Player"
click_control Alias "radio button"
click_control "Search text" text
type_text "Amy"
click_control Search "push button"
shot found-for-tool
/usr/bin/python3 "$here/settext.py" "$title" Email "kim@mail.example" "$wait_s" \
    || fail "could not set the e-mail box's text through the accessibility service"
shot set-by-tool
choose_menu File Quit
wait_for_box Save
press Return
expect_program_ended
expect_bytes "$data" "$by_tool"

# ---- A save that cannot be written -----------------------------------------
# The folder holding the data file, and the file, belong to someone else: the
# program runs as an unprivileged user (root would write through any mode).

locked="$tmp/locked"
mkdir -p "$locked/players"
cp "$expected" "$locked/playersdata.dat"
chmod 755 "$locked" "$locked/players"
chmod 644 "$locked/playersdata.dat"
if [ "$(id -u)" -eq 0 ]; then
    mkdir -m 700 "$tmp/home/runtime"
    chown -R nobody "$tmp/home"
    start_program "$locked/players" unprivileged
else
    chmod a-w "$locked" "$locked/playersdata.dat"
    start_program "$locked/players"
fi
shot locked-started
# Run as another user, the program has no way to the accessibility service:
# the keys alone find the controls. The name box has the focus, and "Add
# Player" is three steps on.
unheard=1
choose_menu_by_keys Edit "Add New Player"
type_text "Ola"
press Tab Tab Tab Return
choose_menu_by_keys File Save
wait_for_box "$title"
shot save-failed
expect_bytes "$locked/playersdata.dat" "$expected"
program_running || fail "the program ended after a failed save"
answer_box Return
# The change is still unsaved, so Quit asks again; No leaves the file alone.
choose_menu_by_keys File Quit
wait_for_box Save
shot locked-quit-question
press alt+n
expect_program_ended
expect_bytes "$locked/playersdata.dat" "$expected"

echo "e2e session passed in $((SECONDS - started)) s; screenshots in $out"
