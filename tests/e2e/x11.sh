#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program under Xvfb and openbox, for what the offscreen platform
# lacks, such as the selection the middle mouse button pastes.
#
# Usage: x11.sh [--accessibility] <test program> [its arguments]
# With --accessibility it runs on a session bus of its own, where Qt's bridge
# to the desktop's accessibility service is on and hands Qt's events on.
set -euo pipefail
trap 'exit 1' INT TERM HUP

. "$(dirname "$0")/xserver.sh"
if [ "${1:-}" = --accessibility ]; then
    in_own_session bash "$0" "$@"
    shift
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # Qt's bridge waits for the service to be on the bus; asking for its
    # address starts it, as a screen reader does.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
fi
tmp=$(mktemp -d)
cleanup() {
    stop_processes $wm_pid $xvfb_pid
    rm -rf "$tmp"
}
trap cleanup EXIT

start_x_server 1024x768x24 "$tmp" "$tmp"
QT_QPA_PLATFORM=xcb "$@"
