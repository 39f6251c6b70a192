#!/usr/bin/env bash
# Runs a test program on a real X server (Xvfb) with a window manager
# (openbox), for what Qt's offscreen platform lacks, such as the selection
# that the middle mouse button pastes.
#
# Usage: run.sh <test program> [its arguments]
set -euo pipefail
trap 'exit 1' INT TERM HUP

tmp=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    set +e
    local pid
    for pid in $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# Polls a command for at most 20 s.
wait_until() {
    local what=$1 deadline=$((SECONDS + 20))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || { echo "FAIL: waited 20 s for $what" >&2; exit 1; }
        sleep 0.05
    done
}

# Xvfb writes its display number to the descriptor once it accepts clients;
# numbers are tried at random until one is free.
for tries in 1 2 3 4 5 6 7 8 9 10; do
    n=$((200 + RANDOM % 700))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until "the X server" test -s "$tmp/display" -o ! -e "/proc/$xvfb_pid"
    if [ -s "$tmp/display" ]; then
        export DISPLAY=":$(cat "$tmp/display")"
        break
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "FAIL: could not start Xvfb" >&2; exit 1; }

openbox >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
wait_until "the window manager" eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

QT_QPA_PLATFORM=xcb "$@"
