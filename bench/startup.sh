#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up against a bare Qt window, side by side in one run: the time to a
# painted window (hyperfine) under the offscreen platform and under Xvfb, and
# the peak resident memory (/usr/bin/time). The program runs twice: with no
# data file (the window alone) and with a full one (101 players with 101
# aliases each), so the cost of the window and of the list show apart.
#   bench/startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-60}
source "$root/bench/startup-common.sh"
# The data file lies beside the folder the program starts from. Each run
# goes through env -C, so all three pay the same for it.
baseline="env -C $work/empty $build/bench/startup_baseline"
empty="env -C $work/empty $build/bench/startup_program"
full="env -C $work/full $build/bench/startup_program"

time_all() {
    hyperfine -N --warmup 5 --runs "$runs" -n baseline "$baseline" -n "program, no list" "$empty" \
        -n "program, full list" "$full"
}

peak_rss() { # median peak RSS in KiB over 15 runs
    for _ in $(seq 15); do
        # shellcheck disable=SC2086 # the command is split on purpose
        /usr/bin/time -f %M $1 2>&1 >/dev/null | tail -1
    done | sort -n | sed -n 8p
}

report_rss() {
    local b e f
    b=$(peak_rss "$baseline")
    e=$(peak_rss "$empty")
    f=$(peak_rss "$full")
    echo "peak RSS (median of 15): baseline $b KiB; program, no list $e KiB (+$((e - b)));" \
        "program, full list $f KiB (+$((f - b)))"
    # Of that, what each one owns and what it shares with every Qt program.
    for run in baseline empty full; do
        # shellcheck disable=SC2086 # the command is split on purpose
        echo "at first paint, $run: $(STARTUP_MEMORY=1 ${!run})"
    done
}

echo "== QT_QPA_PLATFORM=offscreen"
export QT_QPA_PLATFORM=offscreen
time_all
report_rss

echo "== Xvfb (xcb)"
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
time_all
report_rss
