# SPDX-License-Identifier: MIT
# Sourced for a real X server: start_x_server starts Xvfb and openbox and
# exports DISPLAY; the caller's clean-up ends them with stop_processes.
#
#   start_x_server <screen, e.g. 1024x768x24> <scratch folder> <log folder>
#   stop_processes $app_pid $wm_pid $xvfb_pid
#   read -r x y w h < <(geometry_of <window id>)
#   FONTCONFIG_FILE=$(liberation_fonts_only <scratch folder>)
#   in_own_session "$0" "$@"          (first thing: the script again, on a bus of its own)
#   wait_until <what> <command...>     (with $wait_s and the caller's fail)
#   holds_within_limit <command...>    (the same, without failing)
#   menu_open / menu_closed <pid> <main window>
xvfb_pid=
wm_pid=
# The longest any one wait may take. Each wait ends as soon as its condition
# holds, so the limit costs nothing in a passing run; it is set for a loaded
# two-core machine running the sanitizer build.
: "${wait_s:=60}"

# Ends each process given (empty ones are skipped) and waits for it; one that
# has not ended by the limit is killed outright, so a clean-up never hangs.
stop_processes() {
    local pid deadline
    for pid in "$@"; do
        if kill "$pid" 2>/dev/null; then
            deadline=$((SECONDS + wait_s))
            until ended "$pid" || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
            ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
}
# Whether a process is gone or has only its exit status left to collect.
ended() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ] || [ ! -e "/proc/$1" ]; }

start_x_server() {
    local screen=$1 scratch=$2 logs=$3 tries n deadline
    # Xvfb writes its display number to the descriptor once it accepts
    # clients. Numbers are picked at random above the usual ones and tried
    # until one is free.
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        n=$((200 + RANDOM % 700))
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$scratch/display" >"$logs/xvfb.log" 2>&1 &
        xvfb_pid=$!
        deadline=$((SECONDS + wait_s))
        until [ -s "$scratch/display" ] || [ ! -e "/proc/$xvfb_pid" ] || [ $SECONDS -ge $deadline ]; do
            sleep 0.05
        done
        if [ -s "$scratch/display" ]; then
            export DISPLAY=":$(cat "$scratch/display")"
            break
        fi
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    [ -n "$xvfb_pid" ] || { echo "FAIL: could not start Xvfb" >&2; return 1; }

    openbox >"$logs/openbox.log" 2>&1 &
    wm_pid=$!
    # A window manager announces itself on the root window when it is ready.
    deadline=$((SECONDS + wait_s))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        if [ ! -e "/proc/$wm_pid" ] || [ $SECONDS -ge $deadline ]; then
            sed 's/^/    openbox: /' "$logs/openbox.log" >&2
            if [ -e "/proc/$wm_pid" ]; then
                echo "FAIL: waited ${wait_s} s for the window manager" >&2
            else
                echo "FAIL: the window manager ended before it was ready" >&2
            fi
            return 1
        fi
        sleep 0.05
    done
}

# An X window's place and size: left, top, width and height.
geometry_of() {
    local info
    info=$(xwininfo -id "$1")
    printf '%s %s %s %s\n' \
        "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")" \
        "$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")" \
        "$(sed -n 's/.*Width: *//p' <<<"$info")" \
        "$(sed -n 's/.*Height: *//p' <<<"$info")"
}

# A fontconfig that finds the Liberation fonts alone, with the system's rules
# for drawing them, as on a machine with only the package's dependencies: its
# default face resolves to Liberation Mono. The fonts' folders are the ones
# the system's fontconfig finds them in, which differ between releases.
# Prints the file's path.
liberation_fonts_only() {
    local scratch=$1 family found dirs
    for family in 'Liberation Sans' 'Liberation Serif' 'Liberation Mono'; do
        # fontconfig always names some face: the one it names must be this.
        found=$(fc-match -f '%{family}|%{file}' "$family:style=Regular")
        [ "${found%%|*}" = "$family" ] || {
            echo "FAIL: fontconfig finds no $family, only ${found%%|*}" >&2
            return 1
        }
        dirs+="$(dirname "${found#*|}")"$'\n'
    done
    mkdir -p "$scratch/fontcache"
    {
        echo '<?xml version="1.0"?>'
        echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
        echo '<fontconfig>'
        sort -u <<<"${dirs%$'\n'}" | sed 's|.*|  <dir>&</dir>|'
        echo "  <cachedir>$scratch/fontcache</cachedir>"
        echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
        echo '</fontconfig>'
    } >"$scratch/fonts.conf"
    echo "$scratch/fonts.conf"
}

# Runs the calling script again with a session bus of its own, and a runtime
# folder of its own where the accessibility service keeps its socket, so that
# tests run side by side; in that second run it returns at once.
in_own_session() {
    [ -z "${KELVORNE_E2E_BUS:-}" ] || return 0
    local runtime status=0
    runtime=$(mktemp -d)
    KELVORNE_E2E_BUS=1 XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@" || status=$?
    rm -rf "$runtime"
    exit "$status"
}

# menu_open <pid> <main window>: whether the program has a menu open: a
# visible override-redirect window of its own besides its main window.
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [ "$w" != "$2" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
menu_closed() { ! menu_open "$@"; }

# Polls a condition (a command) until it holds, for at most $wait_s seconds;
# says whether it came to hold.
holds_within_limit() {
    local deadline=$((SECONDS + wait_s))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
# The same, failing (the caller's fail, which may end the script) and
# returning 1 when the condition did not come to hold.
wait_until() {
    local what=$1
    shift
    holds_within_limit "$@" && return 0
    fail "waited ${wait_s} s for $what"
    return 1
}
