#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program under Xvfb and openbox, for what the offscreen platform
# lacks, such as the selection the middle mouse button pastes.
#
# Usage: x11.sh <test program> [its arguments]
set -euo pipefail
trap 'exit 1' INT TERM HUP

. "$(dirname "$0")/xserver.sh"
tmp=$(mktemp -d)
cleanup() {
    stop_processes $wm_pid $xvfb_pid
    rm -rf "$tmp"
}
trap cleanup EXIT

start_x_server 1024x768x24 "$tmp" "$tmp"
QT_QPA_PLATFORM=xcb "$@"
