#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The app id the window sends a headless weston must be the desktop entry's id,
# or the desktop shows no name and icon for it; read from Wayland's protocol log.
#
# Usage: wayland.sh <program> <desktop entry id>
set -euo pipefail
trap 'exit 1' INT TERM HUP
program=$(realpath "$1")
id=$2

tmp=$(mktemp -d)
chmod 700 "$tmp"
weston_pid= app_pid=
# The program is stopped outright: only what it told weston counts here, and
# Qt's Wayland client can hang on the way out when it is asked to end while
# its window is still being set up.
cleanup() {
    [ -z "$app_pid" ] || { kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; } || true
    [ -z "$weston_pid" ] || { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; } || true
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$tmp
socket=kelvorne-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$tmp/weston.log" 2>&1 &
weston_pid=$!
# Each wait ends when its condition holds; the limit is for a loaded two-core
# machine running the sanitizer build.
wait_s=60
# wait_for <pid> <condition...>: polls until the condition holds, the process
# ends or the limit passes; succeeds only if the condition came to hold.
wait_for() {
    local pid=$1 deadline=$((SECONDS + wait_s))
    shift
    until "$@"; do
        [ -e "/proc/$pid" ] && [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
wait_for "$weston_pid" test -S "$tmp/$socket" ||
    { cat "$tmp/weston.log" >&2; echo "FAIL: weston did not start" >&2; exit 1; }

# The program runs until it has named its window.
mkdir -p "$tmp/work"
(cd "$tmp/work" && WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 \
    exec "$program" >"$tmp/protocol.log" 2>&1) &
app_pid=$!
# libwayland names an object "xdg_toplevel@15" in 1.21 (Debian 12) and
# "xdg_toplevel#15" in 1.23 (Debian 13).
named() { grep -q 'xdg_toplevel[@#][0-9]*\.set_app_id(' "$tmp/protocol.log"; }
wait_for "$app_pid" named || true
app_id=$(sed -n 's/.*xdg_toplevel[@#][0-9]*\.set_app_id("\(.*\)").*/\1/p' "$tmp/protocol.log" | head -n 1)
if [ "$app_id" != "$id" ]; then
    grep -E 'set_app_id|error' "$tmp/protocol.log" | head >&2 || true
    echo "FAIL: the Wayland app id is '$app_id', not $id" >&2
    exit 1
fi
echo "Wayland app id: $app_id"
